// Names of code addresses for the sweep's report: the module that holds an
// address and the function whose code does, read from the module file's own
// symbol table (the library's internal functions are hidden from the
// dynamic one), demangled and without the parameter list.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zonte::fault {

class TCodeNames {
 public:
  struct TPlace {
    std::string module;    // the file name of the module, without folders
    std::string function;  // empty when not found
  };
  // A return address: the call instruction before it is what is named.
  TPlace ReturnAddress(const void* address);

 private:
  struct TSymbol {
    unsigned long start, size;
    size_t name;  // offset of the mangled name in the module's image
  };
  struct TModule {
    std::string image;  // the file's bytes
    std::vector<TSymbol> symbols;
  };
  const TModule& ModuleOf(const std::string& path);
  std::map<std::string, TModule> modules_;
};

// "ns::Class::Method" of a demangled "ns::Class::Method(int) const".
std::string WithoutParameters(const std::string& name);

}  // namespace zonte::fault
