// Reads the bytes of a fuzz input as a stream of small choices. Past the end every byte reads as
// 0, so that any input, however short, decodes to something.
#ifndef TALVEX_FUZZ_FUZZ_INPUT_H
#define TALVEX_FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace talvex_fuzz {

struct Point {
  float x;
  float y;
};

class FuzzInput {
public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}

  bool exhausted() const { return at >= size; }
  std::uint8_t byte() { return at < size ? data[at++] : 0; }
  // A number in [0, bound), bound > 0.
  unsigned int below(unsigned int bound) { return byte() % bound; }
  bool flag() { return byte() & 1u; }

  // A point that ties with the points before it as often as not: on a small integer grid, on its
  // half steps, at the midpoint of two earlier points, one float step away from an earlier point,
  // or far from the origin where floats are coarse.
  Point tiedPoint(const std::vector<Point>& earlier);

private:
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
};

} // namespace talvex_fuzz

#endif
