% Reference windows for hamming, gencoswin, kaiser, chebwin (chebwinx) and sinc.
% Run from this folder with GNU Octave and its signal package
% (octave-cli hamming_kaiser_chebwin_sinc.m); writes ../data/hamming_kaiser_chebwin_sinc.txt.
% Every window is the textbook formula, the same in this era and in Octave (Octave's hanning is
% not used: hann is the zero-end-point window of gencoswin).
1;
addpath('../../../../platform/numrt/tests/oracle');  % write_arrays

pkg load signal
args = {};
for n = [2 3 4 7 8 64 129]
  args = [args, {sprintf('hamming_%d', n), hamming(n)}];
  args = [args, {sprintf('hamming_periodic_%d', n), hamming(n, 'periodic')}];
  args = [args, {sprintf('hann_%d', n), hann(n)}];
  args = [args, {sprintf('blackman_%d', n), blackman(n)}];
  for beta = [0 0.5 5 10]
    args = [args, {sprintf('kaiser_%d_%g', n, beta * 10), kaiser(n, beta)}];
  end
  for r = [30 80 100]
    args = [args, {sprintf('chebwin_%d_%d', n, r), chebwin(n, r)}];
  end
end
args = [args, {'kaiser_3201_50', kaiser(3201, 5)}, {'chebwin_1023_80', chebwin(1023, 80)}];
v = [-3.5, -1, -0.25, 0, 1e-9, 0.1, 0.5, 1, 2.5, 10.3];
args = [args, {'sinc_in', v, 'sinc_out', sinc(v)}];
z = [0.3 + 0.2i, -1.5i, 2];
args = [args, {'sinc_complex_in', z, 'sinc_complex_out', sinc(z)}];
write_arrays('../data/hamming_kaiser_chebwin_sinc.txt', args{:});
