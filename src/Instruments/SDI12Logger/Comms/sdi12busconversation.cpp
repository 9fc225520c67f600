/*
 * Each bus tool runs as one task held in a bus inquiry (sdi12Sensor): a start function sets the
 * task and its first request, the caller queues that request, and once the result bytes arrive
 * readSdi12BusTaskResult reads them into the inquiry's current device and either prepares the next
 * request itself or tells the tools to show or stop. A task that starts replaces the current
 * device, while one that continues keeps it, so a later identify fills the same device that an
 * acknowledge found. A scan probes one address per acknowledge, and advanceSdi12BusScan, called
 * when each address is done, records it and queues the next.
 */
#include "Instruments/SDI12Logger/Comms/sdi12busconversation.h"

namespace {

// Byte 0 of a result states its length; byte 1 holds the bus command code that the result answers.
constexpr int RESULT_OPERATION = 1;

// Chooses, for an unreadable result, between showing the task's result (Show) and doing nothing
// (Stop).
bool isTask(int task)
{
    return task >= SDI12_TASK_DEVICE_QUERY && task <= SDI12_TASK_ADDRESS_CHANGE_FROM_QUERY;
}

// Clearing the completion flag and the old result means that neither can be taken as the answer to
// the request that follows.
void forgetRequest(sdi12Sensor* inquiry)
{
    inquiry->complete = 0;
    inquiry->resultBytes.clear();
    inquiry->requestBytes.clear();
}

} // namespace

bool isSdi12Address(quint8 c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isSdi12AddressText(const QString& text)
{
    // The check for below 0x80 comes before the narrowing cast, so U+0131, whose low byte is 0x31
    // ('1'), is refused instead of being taken as address '1'.
    return text.size() == 1 && text.at(0).unicode() < 0x80 && isSdi12Address(quint8(text.at(0).unicode()));
}

char nextSdi12ScanAddress(char address)
{
    // Example: '9'+1 is ':', which lies between '9' and 'A', so it becomes 'A'; 'Z'+1 ('[')
    // becomes 'a'; 'z'+1 ('{') is returned as it is, which is past 'z' and ends the scan.
    int next = address + 1;
    if (next > '9' && next < 'A')
        next = 'A';
    else if (next > 'Z' && next < 'a')
        next = 'a';
    return char(next);
}

void continueSdi12BusTask(sdi12Sensor* inquiry, const QByteArray& request)
{
    forgetRequest(inquiry);
    inquiry->requestBytes = request;
}

void startSdi12BusTask(sdi12Sensor* inquiry, int task, const QByteArray& request)
{
    // A default-constructed busDevice replaces the old one, so nothing from an earlier query
    // carries into this task.
    inquiry->currentDevice = busDevice();
    inquiry->operation = task;
    continueSdi12BusTask(inquiry, request);
}

void startSdi12BusScan(sdi12Sensor* inquiry)
{
    inquiry->clearDevices();
    startSdi12BusTask(inquiry, SDI12_TASK_BUS_SCAN, sdi12BusRequest(SDI12_BUS_ACKNOWLEDGE, '0'));
    // scanning stays 1 until an unreadable result clears it; scanCount starts at 0, so the first
    // advance counts 1.
    inquiry->scanning = 1;
    inquiry->scanAddress = '0';
    inquiry->scanCount = 0;
}

Sdi12BusStep readSdi12BusTaskResult(sdi12Sensor* inquiry, bool* unreadable)
{
    const int task = inquiry->operation;
    busDevice& device = inquiry->currentDevice;
    const QByteArray result = inquiry->resultBytes;
    *unreadable = result.isEmpty() || quint8(result.at(0)) < 2;
    if (*unreadable) {
        if (task == SDI12_TASK_BUS_SCAN)
            inquiry->scanning = 0;
        return isTask(task) ? Sdi12BusStep::Show : Sdi12BusStep::Stop;
    }
    // device is a reference to inquiry->currentDevice, so the result is read straight into the
    // inquiry.
    const bool succeeded = readSdi12BusResult(result, &device);
    // A result too short for byte 1 reads as code 0 and falls through to Stop.
    const quint8 code = result.size() > RESULT_OPERATION ? quint8(result.at(RESULT_OPERATION)) : 0;
    switch (code) {
    case SDI12_BUS_ACKNOWLEDGE:
    case SDI12_BUS_ADDRESS_QUERY:
        if (!succeeded) {
            // A failed acknowledge leaves the device unanswered, so advanceSdi12BusScan records
            // this address as empty.
            device.acknowledged = 0;
            return Sdi12BusStep::Show;
        }
        if (task != SDI12_TASK_DEVICE_QUERY && task != SDI12_TASK_BUS_SCAN)
            return Sdi12BusStep::Show;
        // continueSdi12BusTask keeps the device, so the identify answer joins the device that was
        // acknowledged at the same address.
        continueSdi12BusTask(inquiry, sdi12BusRequest(SDI12_BUS_IDENTIFY, device.address));
        return Sdi12BusStep::Continue;
    case SDI12_BUS_IDENTIFY:
        if (!succeeded)
            device.identified = 0;
        return Sdi12BusStep::Show;
    case SDI12_BUS_CHANGE_ADDRESS:
        if (!succeeded) {
            device.addressChanged = 0;
            return Sdi12BusStep::Show;
        }
        if (task != SDI12_TASK_ADDRESS_CHANGE_FROM_QUERY)
            return Sdi12BusStep::Show;
        // After a successful change, a new device query (an address query with no address given)
        // replaces the device, so the device is found again at its new address.
        startSdi12BusTask(inquiry, SDI12_TASK_DEVICE_QUERY, sdi12BusRequest(SDI12_BUS_ADDRESS_QUERY));
        return Sdi12BusStep::Requery;
    default: break;
    }
    return Sdi12BusStep::Stop;
}

Sdi12ScanProgress advanceSdi12BusScan(sdi12Sensor* inquiry)
{
    Sdi12ScanProgress progress;
    busDevice& device = inquiry->currentDevice;
    progress.answered = device.acknowledged != 0;
    if (!progress.answered)
        device.address = inquiry->scanAddress;
    progress.found = device;
    progress.nextAddress = nextSdi12ScanAddress(inquiry->scanAddress);
    inquiry->scanAddress = progress.nextAddress;
    // Example: after 'z' the next address is '{', which is above 'z', so the scan ends; it also
    // ends once an unreadable result has cleared scanning.
    progress.goesOn = progress.nextAddress <= 'z' && inquiry->scanning;
    if (progress.goesOn) {
        const int count = ++inquiry->scanCount;
        startSdi12BusTask(inquiry, SDI12_TASK_BUS_SCAN, sdi12BusRequest(SDI12_BUS_ACKNOWLEDGE, progress.nextAddress));
        // Example: while moving to 'A', ten addresses ('0' to '9') are done, so count is 10 and
        // 10*100/62 gives 16 percent.
        progress.percent = qMin(100, count * 100 / SDI12_SCAN_ADDRESS_COUNT);
    }
    return progress;
}
