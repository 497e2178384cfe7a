#pragma once
// The program lives as long as one of its windows is on the screen. The document window's close box ends it
// through the exit when it is the last document's; any other window that happens to go last (a parameter graph, a
// window left when start-up failed) must not leave the program running unseen, holding the instance lock.
namespace vemra {

// From now on, once no window of the program is shown any more, the exit runs (ExitAfterLastWindow). Called once
// start-up has shown what it could; calling it again changes nothing.
void EndWhenNoWindowIsLeft();

} // namespace vemra
