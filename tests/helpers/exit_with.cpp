// Ends at once with the exit code given as its first argument (decimal, up to 4294967295). A
// second argument names a file that must open relative to the current directory, else it ends
// with 1: a test tells by it in which folder the program was started.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const unsigned long code = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 0;
  if (argc > 2) {
    std::FILE* marker = std::fopen(argv[2], "rb");
    if (!marker) {
      return 1;
    }
    std::fclose(marker);
  }
  // An unsigned exit code above INT_MAX reaches Windows' exit code unchanged through int.
  return static_cast<int>(static_cast<unsigned int>(code));
}
