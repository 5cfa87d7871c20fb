% Reference transforms for the complex vector's FFT, whose exponent is positive and unscaled:
% X = n * ifft(x). Run once with GNU Octave from this folder:
%   octave-cli -q fft_references.m
% It writes ../data/fft_references.txt: for each size one line "n", one line of the input and
% one of the transform, each value as a real and imaginary part pair.
out = fopen('../data/fft_references.txt', 'w');
for n = [2 8 32 256]
  k = 0:n - 1;
  x = cos(0.3 * k .^ 2) + 1i * sin(0.7 * k + 0.1);
  X = n * ifft(x);
  fprintf(out, '%d\n', n);
  fprintf(out, ' %.17g %.17g', [real(x); imag(x)]);
  fprintf(out, '\n');
  fprintf(out, ' %.17g %.17g', [real(X); imag(X)]);
  fprintf(out, '\n');
end
fclose(out);
