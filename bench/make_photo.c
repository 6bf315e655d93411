/* A photo-like test picture as binary PPM on standard output: smooth colour
   fields (a few slow waves and soft blobs per channel) and soft stripes, with
   fine grain on top, so that it compresses like a real photograph.
   Usage: make_photo WIDTH HEIGHT [GRAIN] */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const int w = atoi(argv[1]), h = atoi(argv[2]);
  const double grain = argc > 3 ? atof(argv[3]) : 6.0;
  unsigned long long state = 0x9E3779B97F4A7C15ull;
  unsigned char* row = malloc((size_t)w * 3);
  printf("P6\n%d %d\n255\n", w, h);
  for (int y = 0; y < h; ++y) {
    const double v = (double)y / h;
    for (int x = 0; x < w; ++x) {
      const double u = (double)x / w;
      double c[3];
      c[0] = 120 + 70 * sin(6.1 * u + 1.3 * v) + 40 * cos(9.7 * v - 3.1 * u * v);
      c[1] = 110 + 60 * sin(4.3 * v + 2.0) * cos(5.2 * u) +
             45 * exp(-((u - .3) * (u - .3) + (v - .6) * (v - .6)) * 18);
      c[2] = 100 + 80 * cos(3.3 * u - 2.2 * v) +
             50 * exp(-((u - .7) * (u - .7) + (v - .3) * (v - .3)) * 30);
      const double edge = sin(40 * u + 25 * sin(7 * v)) > 0.6 ? 18 : 0;
      for (int k = 0; k < 3; ++k) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const double n = ((double)(state >> 40) / (double)(1ull << 24) - 0.5) * 2 * grain;
        double value = c[k] + edge + n;
        row[3 * x + k] = value < 0 ? 0 : value > 255 ? 255 : (unsigned char)value;
      }
    }
    fwrite(row, 3, (size_t)w, stdout);
  }
  free(row);
  return 0;
}
