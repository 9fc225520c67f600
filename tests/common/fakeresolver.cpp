#include "fakeresolver.h"

#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <netdb.h>
#include <string>

namespace {

// A held lookup that nobody releases still ends, so that a test that went
// wrong fails instead of hanging.
constexpr std::chrono::seconds kLongestHold(30);

struct Rule
{
    bool hold = false;
    // Released: lookups fail at once.
    bool failing = false;
    std::string address;
    int lookups = 0;
};

struct Names
{
    std::mutex mutex;
    std::condition_variable released;
    std::map<std::string, Rule> rules;
    unsigned long long releases = 0;
};

// Never destroyed: lookups may still run on threads that outlive the test's
// objects.
Names& names()
{
    static Names* const table = new Names;
    return *table;
}

using LookUp = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

LookUp machineLookUp()
{
    static const LookUp next = reinterpret_cast<LookUp>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return next;
}

// The address to look up in the name's place; false when the lookup fails
// (after its hold).
bool decide(const char* node, std::string* address)
{
    Names& table = names();
    std::unique_lock<std::mutex> lock(table.mutex);
    const auto rule = table.rules.find(node);
    if (rule == table.rules.end()) {
        *address = node;
        return true;
    }
    ++rule->second.lookups;
    if (rule->second.failing)
        return false;
    if (!rule->second.hold) {
        *address = rule->second.address;
        return true;
    }
    const unsigned long long releases = table.releases;
    table.released.wait_for(lock, kLongestHold, [&] { return table.releases != releases; });
    return false;
}

} // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    if (!node)
        return machineLookUp()(node, service, hints, result);
    std::string address;
    if (!decide(node, &address))
        return EAI_AGAIN;
    return machineLookUp()(address.c_str(), service, hints, result);
}

namespace fakeresolver {

void holdFailing(const QByteArray& name)
{
    std::lock_guard<std::mutex> lock(names().mutex);
    Rule& rule = names().rules[name.toStdString()];
    rule.hold = true;
    rule.failing = false;
    rule.address.clear();
}

void answer(const QByteArray& name, const QByteArray& address)
{
    std::lock_guard<std::mutex> lock(names().mutex);
    Rule& rule = names().rules[name.toStdString()];
    rule.hold = false;
    rule.failing = false;
    rule.address = address.toStdString();
}

int lookups(const QByteArray& name)
{
    std::lock_guard<std::mutex> lock(names().mutex);
    const auto rule = names().rules.find(name.toStdString());
    return rule == names().rules.end() ? 0 : rule->second.lookups;
}

void release()
{
    {
        std::lock_guard<std::mutex> lock(names().mutex);
        ++names().releases;
        for (auto& rule : names().rules) {
            rule.second.failing = rule.second.hold;
            rule.second.hold = false;
        }
    }
    names().released.notify_all();
}

} // namespace fakeresolver
