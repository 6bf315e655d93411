/* A smooth rendered test picture as binary PPM on standard output: the
   Mandelbrot set's outside coloured by a smooth escape count through slow
   colour waves, so that it compresses like a clean render (large gradients,
   few edges, no grain).
   Usage: make_fractal WIDTH HEIGHT */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const int w = atoi(argv[1]), h = atoi(argv[2]);
  unsigned char* row = malloc((size_t)w * 3);
  printf("P6\n%d %d\n255\n", w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double cr = -0.7453 + (x - w / 2.0) * 0.06 / w;
      const double ci = 0.1127 + (y - h / 2.0) * 0.06 / w;
      double zr = 0, zi = 0, t = 0;
      int n = 0;
      for (; n < 400 && zr * zr + zi * zi < 256; ++n) {
        const double r = zr * zr - zi * zi + cr;
        zi = 2 * zr * zi + ci;
        zr = r;
      }
      if (n < 400) t = n + 1 - log(log(sqrt(zr * zr + zi * zi))) / log(2.0);
      const double s = sqrt(t) * 0.9;
      unsigned char* p = row + (size_t)x * 3;
      p[0] = (unsigned char)(n == 400 ? 10 : 128 + 110 * sin(s));
      p[1] = (unsigned char)(n == 400 ? 10 : 128 + 110 * sin(s + 2.1));
      p[2] = (unsigned char)(n == 400 ? 30 : 128 + 110 * sin(s + 4.2));
    }
    fwrite(row, 3, (size_t)w, stdout);
  }
  free(row);
  return 0;
}
