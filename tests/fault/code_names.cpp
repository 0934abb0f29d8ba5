// Code addresses named from the module files' symbol tables (code_names.h).
#include "code_names.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace zonte::fault {

namespace {

std::string Demangled(const char* name) {
  int status = 0;
  // The buffer __cxa_demangle returns comes from malloc, so it is copied and freed. A name it
  // cannot demangle, such as a C function's plain name, is returned as it is.
  char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  if (text == nullptr) return name;
  std::string result(text);
  std::free(text);
  return result;
}

}  // namespace

// Strips the return type and parameters by scanning at bracket depth 0: the last space before the
// first "(" marks the start, and that "(" marks the end. "void zonte::F<int>(int)" gives
// "zonte::F<int>". "(anonymous namespace)" is stepped over, and "operator()" keeps its "()", so
// "A::operator()(int)" gives "A::operator()". Without a "(", everything after the last top-level
// space is kept.
std::string WithoutParameters(const std::string& name) {
  int depth = 0;
  size_t start = 0;  // after the return type, if there is one
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '<' || c == '{' || c == '[') ++depth;
    if (c == '>' || c == '}' || c == ']') --depth;
    if (c == ' ' && depth == 0) start = i + 1;
    if (c == '(' && depth == 0 && name.compare(i, 21, "(anonymous namespace)") == 0) {
      i += 20;
      continue;
    }
    if (c == '(' && depth == 0) {
      if (name.compare(i, 2, "()") == 0 && i >= 8 && name.compare(i - 8, 8, "operator") == 0) {
        ++i;
        continue;
      }
      return name.substr(start, i - start);
    }
  }
  return name.substr(start);
}

// Names are demangled only when asked for: a debug build has tens of
// thousands, and demangling them all takes long under emulation.
const TCodeNames::TModule& TCodeNames::ModuleOf(const std::string& path) {
  // Each path is loaded once, and a failure is cached too: an unreadable or non-ELF32 file leaves
  // an empty module that is never retried.
  auto found = modules_.find(path);
  if (found != modules_.end()) return found->second;
  TModule& module = modules_[path];
  std::vector<TSymbol>& symbols = module.symbols;
  std::ifstream file(path, std::ios::binary);
  // Symbol names are kept as offsets into image, so the image must stay with the module.
  module.image.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  const std::string& image = module.image;
  if (image.size() < sizeof(Elf32_Ehdr)) return module;
  Elf32_Ehdr header;
  std::memcpy(&header, image.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS32)
    return module;
  // An index beyond the image yields a zeroed header, whose type 0 matches no table.
  auto section = [&](size_t index) {
    Elf32_Shdr s{};
    const size_t at = header.e_shoff + index * header.e_shentsize;
    if (at + sizeof s <= image.size()) std::memcpy(&s, image.data() + at, sizeof s);
    return s;
  };
  // The full table where the file has one, the dynamic one otherwise.
  for (Elf32_Word wanted : {Elf32_Word(SHT_SYMTAB), Elf32_Word(SHT_DYNSYM)}) {
    // The scan stops at the first table that yields any function symbol.
    for (size_t i = 0; i < header.e_shnum && symbols.empty(); ++i) {
      const Elf32_Shdr table = section(i);
      if (table.sh_type != wanted || table.sh_entsize != sizeof(Elf32_Sym)) continue;
      const Elf32_Shdr strings = section(table.sh_link);
      for (size_t at = table.sh_offset; at + sizeof(Elf32_Sym) <= table.sh_offset + table.sh_size &&
                                        at + sizeof(Elf32_Sym) <= image.size();
           at += sizeof(Elf32_Sym)) {
        Elf32_Sym symbol;
        std::memcpy(&symbol, image.data() + at, sizeof symbol);
        // Only function symbols with an address are kept.
        if (ELF32_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_value == 0) continue;
        if (strings.sh_offset + symbol.st_name >= image.size()) continue;
        symbols.push_back({symbol.st_value, symbol.st_size, strings.sh_offset + symbol.st_name});
      }
    }
    if (!symbols.empty()) break;
  }
  // Sorted by start for the binary search in ReturnAddress.
  std::sort(symbols.begin(), symbols.end(),
            [](const TSymbol& a, const TSymbol& b) { return a.start < b.start; });
  return module;
}

TCodeNames::TPlace TCodeNames::ReturnAddress(const void* address) {
  TPlace place;
  // A return address points after the call, which may already lie in the next function when the
  // call is the last instruction; one byte back lands inside the call.
  const auto* call = static_cast<const char*>(address) - 1;
  Dl_info info{};
  if (dladdr(call, &info) == 0 || info.dli_fname == nullptr) return place;
  const std::string path = info.dli_fname;
  place.module = path.substr(path.find_last_of('/') + 1);
  // Shared objects are linked at 0; the program itself is not moved.
  const bool program = info.dli_fbase != nullptr &&
                       std::memcmp(info.dli_fbase, ELFMAG, SELFMAG) == 0 &&
                       reinterpret_cast<const Elf32_Ehdr*>(info.dli_fbase)->e_type == ET_EXEC;
  // For a shared object, the run-time address minus the load base gives the file's symbol value;
  // an ET_EXEC program's addresses are used as they are.
  const unsigned long offset = program ? reinterpret_cast<unsigned long>(call)
                                       : reinterpret_cast<unsigned long>(call) -
                                             reinterpret_cast<unsigned long>(info.dli_fbase);
  // A path without a leading slash is read through /proc/self/exe.
  const TModule& module = ModuleOf(path[0] == '/' ? path : "/proc/self/exe");
  const std::vector<TSymbol>& symbols = module.symbols;
  // upper_bound finds the first symbol starting after offset, so the one before it is the last one
  // starting at or below it.
  auto after =
      std::upper_bound(symbols.begin(), symbols.end(), offset,
                       [](unsigned long value, const TSymbol& s) { return value < s.start; });
  if (after == symbols.begin()) return place;
  const TSymbol& symbol = *std::prev(after);
  // With start 0x1000 and size 0x40, offset 0x1030 is named and 0x1040 is not. A size of 0 counts
  // as 1, so such a symbol matches only its first byte. Without a match, function stays empty.
  if (offset < symbol.start + std::max(symbol.size, 1ul))
    place.function = Demangled(module.image.c_str() + symbol.name);
  return place;
}

}  // namespace zonte::fault
