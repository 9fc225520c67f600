#ifndef TEV_COMMUNICATIONS_REQUESTOBJECT_H
#define TEV_COMMUNICATIONS_REQUESTOBJECT_H

#include <QObject>

// Which handler serves a queued request.
enum RequestType_t {
    REQUEST_TYPE_COMMON = 0, // the common handler, or the worker itself
    REQUEST_TYPE_FILE = 2,
    REQUEST_TYPE_FAMILY = 3,
    REQUEST_TYPE_HUB_SDI12 = 4
};

// Common requests (request type 0).
enum CommonRequest_t {
    COMMON_REQUEST_DISCONNECT = 0,
    COMMON_REQUEST_RELOAD = 1,
    COMMON_REQUEST_NAME_AND_COMMENT = 2,
    COMMON_REQUEST_CLOCK = 3,
    COMMON_REQUEST_REGIONAL_SETTINGS = 4,
    COMMON_REQUEST_RADIO_QUERY = 5,
    COMMON_REQUEST_POWER_DOWN = 6
};

// The SD-card file requests (request type 2).
enum FileRequest_t {
    FILE_REQUEST_DOWNLOAD = 0,
    FILE_REQUEST_DELETE = 1,
    FILE_REQUEST_RENAME = 2,
    FILE_REQUEST_LIST = 3
};

// Which of the window's completion signals a finished request is passed to.
enum RequestSignal_t {
    REQUEST_SIGNAL_NOBODY = 0,
    REQUEST_SIGNAL_FILE_PAGE = 1,
    REQUEST_SIGNAL_DATA_TAB = 2,
    REQUEST_SIGNAL_CONFIGURATION_PAGES = 3,
    REQUEST_SIGNAL_WINDOW = 4
};

// Where a request stands in a configuration write that a page sends as
// several requests, one after the other (a file load): the write is whole
// only once its last part is. Every other request is a write of its own.
enum class WritePart { Whole, First, Middle, Last };

// One queued request. Only c_Instrument::addRequest creates them; the queue
// owns them.
class c_RequestObject : public QObject
{
    Q_OBJECT
public:
    c_RequestObject(int requestType, int request, int signalNumber, bool continuousWhileServed,
                    WritePart writePart = WritePart::Whole);

    int requestType;
    int request;
    // Handed back in requestHandled so that the window picks its completion signal.
    int signalNumber;
    // Keep the continuous passes running every 5 s while the request is served.
    bool continuousWhileServed;
    WritePart writePart;
};

#endif
