// Linked into every test executable of a thread-sanitizer build only.
//
// The Qt libraries of the system are not built with the sanitizer, so the
// sanitizer sees none of the ordering their locks and queues give: QMutex
// takes and hands over its lock with futex calls inside libQt5Core, and a
// queued signal crosses threads through the library's own post-event lists.
// Without help every value handed over that way reads as a data race, and
// the real findings drown. The help below tells the sanitizer about exactly
// those hand-overs and nothing more:
//
// - Locks and wait conditions: the out-of-line entry points our code calls
//   (QMutex::lock/tryLock/unlock, the contended paths of the inline
//   QBasicMutex, QReadWriteLock, QWaitCondition) are defined here as well.
//   The executable's definitions win over the library's for every call made
//   through the PLT, which is how our instrumented code reaches them; each
//   forwards to the library's own with dlsym(RTLD_NEXT) and adds an acquire
//   after taking and a release before giving up, on the lock's address. The
//   inline fast paths of QBasicMutex are atomics on that same address, which
//   the sanitizer already sees, so both paths meet on one sync object.
// - Queued signals, posted events and thread ends: a release on one address
//   whenever our code emits a signal (before and after the slots that run at
//   once), posts an event or invokes a method, and after every delivered
//   event; an acquire on it before the library delivers any event in any
//   thread (Qt's event notify callback, which runs for every event without a
//   QApplication subclass), after a blocking queued call and after
//   QThread::wait(). This orders every emission before every later delivery.
//   It is coarser than Qt, which orders a post only before deliveries in the
//   receiver's thread, so it can hide a race between an emitting thread and
//   an unrelated third thread; it cannot report a race that is not there.
//
// Calls the library makes to itself bind inside the library and are not seen
// here; their memory accesses are not instrumented either, and the run sets
// ignore_noninstrumented_modules so that the library's calls to free() and
// memcpy() are not taken for accesses of our code.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QMutex>
#include <QReadWriteLock>
#include <QThread>
#include <QWaitCondition>

#include <sanitizer/tsan_interface.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace {

template <typename Function>
Function libraryFunction(const char* mangledName)
{
    void* symbol = dlsym(RTLD_NEXT, mangledName);
    if (!symbol) {
        std::fprintf(stderr, "tsansupport: %s not found in the Qt library\n", mangledName);
        std::abort();
    }
    return reinterpret_cast<Function>(symbol);
}

// The one address on which emissions release and deliveries acquire.
char queuedDelivery;

void releaseToDeliveries()
{
    __tsan_release(&queuedDelivery);
}

// Set while this thread hands an event back to the library for delivery.
thread_local bool deliveringInside = false;

// Qt calls this before it delivers any event, in every thread. It delivers
// the event itself, through the library's own entry (which calls back here
// once more and is let through), so that it can acquire before and release
// after: a blocking queued call returns only after the slot ran.
bool deliverBetweenEdges(void** data)
{
    if (deliveringInside) {
        deliveringInside = false;
        return false;
    }
    using NotifyInternal = bool (*)(QObject*, QEvent*);
    static const auto deliver = libraryFunction<NotifyInternal>("_ZN16QCoreApplication15notifyInternal2EP7QObjectP6QEvent");
    __tsan_acquire(&queuedDelivery);
    deliveringInside = true;
    const bool result = deliver(static_cast<QObject*>(data[0]), static_cast<QEvent*>(data[1]));
    deliveringInside = false;
    __tsan_release(&queuedDelivery);
    *static_cast<bool*>(data[2]) = result;
    return true;
}

const bool deliveryHookInstalled = QInternal::registerCallback(QInternal::EventNotifyCallback, deliverBetweenEdges);

} // namespace

// ---------------------------------------------------------------------------
// QMutex

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = libraryFunction<void (*)(QMutex*)>("_ZN6QMutex4lockEv");
    real(this);
    __tsan_acquire(this);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = libraryFunction<bool (*)(QMutex*, int)>("_ZN6QMutex7tryLockEi");
    const bool locked = real(this, timeout);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

void QMutex::unlock() noexcept
{
    static const auto real = libraryFunction<void (*)(QMutex*)>("_ZN6QMutex6unlockEv");
    __tsan_release(this);
    real(this);
}

void QBasicMutex::lockInternal() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = libraryFunction<void (*)(QBasicMutex*)>("_ZN11QBasicMutex12lockInternalEv");
    real(this);
    __tsan_acquire(this);
}

bool QBasicMutex::lockInternal(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = libraryFunction<bool (*)(QBasicMutex*, int)>("_ZN11QBasicMutex12lockInternalEi");
    const bool locked = real(this, timeout);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

void QBasicMutex::unlockInternal() noexcept
{
    static const auto real = libraryFunction<void (*)(QBasicMutex*)>("_ZN11QBasicMutex14unlockInternalEv");
    __tsan_release(this);
    real(this);
}

// ---------------------------------------------------------------------------
// QReadWriteLock

void QReadWriteLock::lockForRead()
{
    static const auto real = libraryFunction<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock11lockForReadEv");
    real(this);
    __tsan_acquire(this);
}

void QReadWriteLock::lockForWrite()
{
    static const auto real = libraryFunction<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock12lockForWriteEv");
    real(this);
    __tsan_acquire(this);
}

bool QReadWriteLock::tryLockForRead()
{
    static const auto real = libraryFunction<bool (*)(QReadWriteLock*)>("_ZN14QReadWriteLock14tryLockForReadEv");
    const bool locked = real(this);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

bool QReadWriteLock::tryLockForRead(int timeout)
{
    static const auto real =
        libraryFunction<bool (*)(QReadWriteLock*, int)>("_ZN14QReadWriteLock14tryLockForReadEi");
    const bool locked = real(this, timeout);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

bool QReadWriteLock::tryLockForWrite()
{
    static const auto real = libraryFunction<bool (*)(QReadWriteLock*)>("_ZN14QReadWriteLock15tryLockForWriteEv");
    const bool locked = real(this);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

bool QReadWriteLock::tryLockForWrite(int timeout)
{
    static const auto real =
        libraryFunction<bool (*)(QReadWriteLock*, int)>("_ZN14QReadWriteLock15tryLockForWriteEi");
    const bool locked = real(this, timeout);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

void QReadWriteLock::unlock()
{
    static const auto real = libraryFunction<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock6unlockEv");
    __tsan_release(this);
    real(this);
}

// ---------------------------------------------------------------------------
// QWaitCondition: a wait gives up the lock, sleeps until a wake, and takes
// the lock again.

bool QWaitCondition::wait(QMutex* lockedMutex, QDeadlineTimer deadline)
{
    static const auto real = libraryFunction<bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer)>(
        "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    __tsan_release(lockedMutex);
    const bool woken = real(this, lockedMutex, deadline);
    __tsan_acquire(this);
    __tsan_acquire(lockedMutex);
    return woken;
}

bool QWaitCondition::wait(QMutex* lockedMutex, unsigned long time)
{
    static const auto real =
        libraryFunction<bool (*)(QWaitCondition*, QMutex*, unsigned long)>("_ZN14QWaitCondition4waitEP6QMutexm");
    __tsan_release(lockedMutex);
    const bool woken = real(this, lockedMutex, time);
    __tsan_acquire(this);
    __tsan_acquire(lockedMutex);
    return woken;
}

bool QWaitCondition::wait(QReadWriteLock* lockedReadWriteLock, QDeadlineTimer deadline)
{
    static const auto real = libraryFunction<bool (*)(QWaitCondition*, QReadWriteLock*, QDeadlineTimer)>(
        "_ZN14QWaitCondition4waitEP14QReadWriteLock14QDeadlineTimer");
    __tsan_release(lockedReadWriteLock);
    const bool woken = real(this, lockedReadWriteLock, deadline);
    __tsan_acquire(this);
    __tsan_acquire(lockedReadWriteLock);
    return woken;
}

bool QWaitCondition::wait(QReadWriteLock* lockedReadWriteLock, unsigned long time)
{
    static const auto real = libraryFunction<bool (*)(QWaitCondition*, QReadWriteLock*, unsigned long)>(
        "_ZN14QWaitCondition4waitEP14QReadWriteLockm");
    __tsan_release(lockedReadWriteLock);
    const bool woken = real(this, lockedReadWriteLock, time);
    __tsan_acquire(this);
    __tsan_acquire(lockedReadWriteLock);
    return woken;
}

void QWaitCondition::wakeOne()
{
    static const auto real = libraryFunction<void (*)(QWaitCondition*)>("_ZN14QWaitCondition7wakeOneEv");
    __tsan_release(this);
    real(this);
}

void QWaitCondition::wakeAll()
{
    static const auto real = libraryFunction<void (*)(QWaitCondition*)>("_ZN14QWaitCondition7wakeAllEv");
    __tsan_release(this);
    real(this);
}

// ---------------------------------------------------------------------------
// Signals, posted events and invoked methods

void QMetaObject::activate(QObject* sender, const QMetaObject* meta, int localSignalIndex, void** argv)
{
    static const auto real = libraryFunction<void (*)(QObject*, const QMetaObject*, int, void**)>(
        "_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    releaseToDeliveries();
    real(sender, meta, localSignalIndex, argv);
    releaseToDeliveries(); // what directly connected slots did
}

void QMetaObject::activate(QObject* sender, int signalOffset, int localSignalIndex, void** argv)
{
    static const auto real =
        libraryFunction<void (*)(QObject*, int, int, void**)>("_ZN11QMetaObject8activateEP7QObjectiiPPv");
    releaseToDeliveries();
    real(sender, signalOffset, localSignalIndex, argv);
    releaseToDeliveries();
}

void QCoreApplication::postEvent(QObject* receiver, QEvent* event, int priority)
{
    static const auto real =
        libraryFunction<void (*)(QObject*, QEvent*, int)>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    releaseToDeliveries();
    real(receiver, event, priority);
}

bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type,
                                   void* ret)
{
    static const auto real =
        libraryFunction<bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*)>(
            "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    releaseToDeliveries();
    const bool invoked = real(object, slot, type, ret);
    // A blocking call returns after the slot ran in the other thread.
    if (type == Qt::BlockingQueuedConnection)
        __tsan_acquire(&queuedDelivery);
    return invoked;
}

bool QMetaObject::invokeMethod(QObject* obj, const char* member, Qt::ConnectionType type, QGenericReturnArgument ret,
                               QGenericArgument val0, QGenericArgument val1, QGenericArgument val2,
                               QGenericArgument val3, QGenericArgument val4, QGenericArgument val5,
                               QGenericArgument val6, QGenericArgument val7, QGenericArgument val8,
                               QGenericArgument val9)
{
    using Invoke = bool (*)(QObject*, const char*, Qt::ConnectionType, QGenericReturnArgument, QGenericArgument,
                            QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                            QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument);
    static const auto real = libraryFunction<Invoke>(
        "_ZN11QMetaObject12invokeMethodEP7QObjectPKcN2Qt14ConnectionTypeE22QGenericReturnArgument16QGenericArgument"
        "S7_S7_S7_S7_S7_S7_S7_S7_S7_");
    releaseToDeliveries();
    const bool invoked = real(obj, member, type, ret, val0, val1, val2, val3, val4, val5, val6, val7, val8, val9);
    if (type == Qt::BlockingQueuedConnection)
        __tsan_acquire(&queuedDelivery);
    return invoked;
}

// ---------------------------------------------------------------------------
// QThread: Qt's threads are detached, so their end gives the sanitizer no
// join. Whatever the thread released before it finished is acquired here.

bool QThread::wait(QDeadlineTimer deadline)
{
    static const auto real = libraryFunction<bool (*)(QThread*, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = real(this, deadline);
    if (ended)
        __tsan_acquire(&queuedDelivery);
    return ended;
}

bool QThread::wait(unsigned long time)
{
    static const auto real = libraryFunction<bool (*)(QThread*, unsigned long)>("_ZN7QThread4waitEm");
    const bool ended = real(this, time);
    if (ended)
        __tsan_acquire(&queuedDelivery);
    return ended;
}
