#ifndef TEV_TESTS_FAKERESOLVER_H
#define TEV_TESTS_FAKERESOLVER_H

#include <QByteArray>

// A name server that the test speaks for, in place of the machine's, for
// the names it is told about; every other name is looked up as the machine
// looks it up. A test program linked with it (the CMake target
// tevfakeresolver) has its own getaddrinfo(), which the program and the
// libraries it loads (the database client's among them) call in place of the
// C library's. The machine's own name service is never touched.
namespace fakeresolver {

// Lookups of the name hang until release(), and then fail the way lookups
// fail when the name server answers "try again later" (EAI_AGAIN), as on a
// computer without a network; those that come later fail at once.
void holdFailing(const QByteArray& name);
// Lookups of the name find the address (written out, as "127.0.0.1").
void answer(const QByteArray& name, const QByteArray& address);
// The lookups of the name that have begun.
int lookups(const QByteArray& name);
// Lets every lookup held so far go.
void release();

} // namespace fakeresolver

#endif
