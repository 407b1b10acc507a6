# Spells a demangled symbol name, as `nm -C` prints it, the way the export
# lists write it: without what differs between standard libraries and ABIs.
# No inline namespace (std::__cxx11, std::__1) and no ABI tag; the string and
# output stream types by their standard names; the va_list parameter as
# `va_list` (x86-64 passes it as __va_list_tag*, AArch64 as std::__va_list).
s/std::__cxx11::/std::/g
s/std::__1::/std::/g
s/\[abi:[^]]*\]//g
s/std::basic_string<char, std::char_traits<char>, std::allocator<char> >/std::string/g
s/std::basic_ostream<char, std::char_traits<char> >/std::ostream/g
# The space the demangler leaves between two closing brackets goes with the
# bracket the short names replaced.
s/std::\(string\|ostream\) >/std::\1>/g
s/__va_list_tag\*/va_list/g
s/std::__va_list/va_list/g
