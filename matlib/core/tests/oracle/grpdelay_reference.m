% Reference group delays: random FIR and IIR filters on the grids, at listed frequencies, in
% Hz, and a filter longer than the grid's transform (100 taps, 8 points). Run from this folder
% with GNU Octave (octave-cli grpdelay_reference.m); writes ../data/grpdelay.txt with the
% filters themselves.
% Octave's grpdelay at a frequency vector does not agree with the derivative of the phase, so
% the listed frequencies lie on a finer grid and their references are read off that grid, as
% are the 8 points of the long filter (from a 64-point grid whose transform holds the filter).
addpath('../../../../platform/numrt/tests/oracle');  % write_arrays
pkg load signal
randn('state', 2402);

fir = randn(1, 40);
long = randn(1, 100);
poles = [0.85 * exp(1i * [0.4 -0.4]), 0.6 * exp(1i * [1.9 -1.9])];
iirb = randn(1, 3);
iira = real(poly(poles));

[gd_fir, w_fir] = grpdelay(fir, 1);
[gd_iir, w_iir] = grpdelay(iirb, iira, 128, 'whole');
[gd_hz, f_hz] = grpdelay(iirb, iira, 64, 48000);
k = [0; 3; 45; 121; 239; 400];
wlist = 2 * pi * k / 512;
gd512 = grpdelay(iirb, iira, 512, 'whole');
gd_list = gd512(k + 1);
gd64 = grpdelay(long, 1, 64);
gd_long8 = gd64(1:8:64);

write_arrays('../data/grpdelay.txt', ...
  'fir', fir, 'long', long, 'iirb', iirb, 'iira', iira, ...
  'gd_fir', gd_fir, 'w_fir', w_fir, 'gd_iir', gd_iir, 'w_iir', w_iir, ...
  'gd_hz', gd_hz, 'f_hz', f_hz, 'wlist', wlist, 'gd_list', gd_list, ...
  'gd_long8', gd_long8);
