% Reference responses for freqz: random FIR and IIR filters on the FFT grids and at listed
% frequencies. Run from this folder with GNU Octave (octave-cli freqz_reference.m); writes
% ../data/freqz.txt with the filters themselves, so the tests need no random generator.
addpath('../../../../platform/numrt/tests/oracle');  % write_arrays
pkg load signal
randn('state', 2401);
rand('state', 2401);

fir = randn(1, 31);
long = randn(1, 1500) .* exp(-(0:1499) / 400);
% a stable denominator: two complex pole pairs and a real pole inside the unit circle
poles = [0.9 * exp(1i * [0.3 -0.3]), 0.7 * exp(1i * [2.1 -2.1]), 0.5];
iirb = randn(1, 4);
iira = real(poly(poles));

[h_fir, w_fir] = freqz(fir);
[h_iir, w_iir] = freqz(iirb, iira, 256, 'whole');
[h_hz, f_hz] = freqz(iirb, iira, 512, 48000);
[h_long, w_long] = freqz(long);
wlist = [0; 0.1; 1; 2.5; pi - 0.01];
h_list = freqz(iirb, iira, wlist);
flist = [0 1000 2000 12345 23999];
h_flist = freqz(iirb, iira, flist, 48000);

write_arrays('../data/freqz.txt', ...
  'fir', fir, 'long', long, 'iirb', iirb, 'iira', iira, ...
  'h_fir', h_fir, 'w_fir', w_fir, 'h_iir', h_iir, 'w_iir', w_iir, ...
  'h_hz', h_hz, 'f_hz', f_hz, 'h_long', h_long, ...
  'wlist', wlist, 'h_list', h_list, 'flist', flist, 'h_flist', h_flist);
