// build/werb-jpeg-floor FILE [RUNS]: how long libjpeg takes to decode a JPEG
// file's entropy-coded data alone (jpeg_read_coefficients, the file in
// memory), the least that any reader of it spends on one core: the median
// of RUNS runs (default 5), in milliseconds, on one line.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: werb-jpeg-floor FILE [RUNS]\n");
    return 64;
  }
  const int runs = argc == 3 ? std::max(1, atoi(argv[2])) : 5;
  FILE* f = fopen(argv[1], "rb");
  if (f == nullptr) {
    perror(argv[1]);
    return 66;
  }
  std::vector<unsigned char> bytes;
  unsigned char buffer[65536];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) {
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  fclose(f);
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);  // a broken file ends the program
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_read_coefficients(&info);
    jpeg_destroy_decompress(&info);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                              start)
                        .count());
  }
  std::sort(times.begin(), times.end());
  printf("%.1f\n", times[times.size() / 2]);
  return 0;
}
