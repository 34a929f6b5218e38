// What the Windows program does when std::terminate is called (an exception nobody catches, say):
// it ends at once, as the C++ runtime's default handler does after its message.
//
// That default handler (GCC's verbose one) first writes the type of the exception in flight to
// standard error, demangled. A GUI program has no standard error anyone reads, and the demangler
// weighs some 46 KiB of the shipped program. Defined here, in an object that is linked into the
// program itself rather than taken from a library, this definition is the one the runtime's
// default terminate handler names, so the runtime's own version and its demangler stay out.
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

} // namespace __gnu_cxx
