// Prints floating-point from_chars and to_chars results for tricky values. tools/test-web.sh
// builds it natively (the C++ library's own) and for the browser (the shim in tools/web/shim)
// and compares the two outputs line for line.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

template <class T>
void writes(T v) {
  // The longest output is fixed notation for 5e-324, 326 characters. to_chars adds no terminator,
  // hence the strings built from buf up to r.ptr.
  char buf[512];
  const std::chars_format formats[] = {std::chars_format::fixed, std::chars_format::scientific,
                                       std::chars_format::general};
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::printf("%s", std::string(buf, r.ptr).c_str());
  for (auto f : formats) {
    r = std::to_chars(buf, buf + sizeof buf, v, f);
    std::printf(" %s", std::string(buf, r.ptr).c_str());
  }
  std::printf("\n");
}

template <class T>
void reads(const char* text) {
  // from_chars leaves v alone on failure, so -12345 in the output shows that nothing was stored.
  T v = -12345;
  const auto r = std::from_chars(text, text + std::strlen(text), v);
  const char* error = r.ec == std::errc() ? "none"
                      : r.ec == std::errc::invalid_argument ? "invalid" : r.ec == std::errc::result_out_of_range ? "range" : "other";
  std::printf("'%s' -> used %d, error %s, value ", text, static_cast<int>(r.ptr - text), error);
  writes(v);
}

int main() {
  const float floats[] = {0.0f, -0.0f, 1.0f, 0.1f, 52.31f, 1e6f, 123456792.0f, 1e-7f, 3.4e38f,
                          1.17549435e-38f, 1e-45f, -2.5f, 0.3f, 100.0f, 1234.5f};
  for (float f : floats) writes(f);
  const double doubles[] = {0.1, 1e39, 1e300, -1e-300, 123456.789, 5e-324};
  for (double d : doubles) writes(d);
  // These probe where parsing stops: "2.5x" uses 3 characters, "1e+" only 1, and "0x10" just the
  // leading 0. A leading plus or space is invalid.
  const char* texts[] = {"1.5", "-2", ".5", "5.", "1e3", "1e", "1e+", "2.5x", "+1", "inf", "-INF",
                         "infinity", "nan", "x", "", "1e40", "1e-50", "0x10", " 1", "1.2.3", "00012"};
  for (const char* t : texts) reads<float>(t);
  for (const char* t : {"1e400", "1e-400", "0.1", "-7.25e-3"}) reads<double>(t);
}
