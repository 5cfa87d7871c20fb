% Reference group delays: random FIR and IIR filters on the grids, at listed frequencies, in
% Hz, and a filter longer than the grid's transform (100 taps, 8 points) evaluated at the grid's
% frequencies by the frequency-list form. Run from this folder with GNU Octave
% (octave-cli grpdelay_reference.m); writes ../data/grpdelay.txt with the filters themselves.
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
wlist = [0; 0.05; 0.7; 1.9; 3];
gd_list = grpdelay(iirb, iira, wlist);
w8 = (0:7)' * pi / 8;
gd_long8 = grpdelay(long, 1, [w8; 4]);
gd_long8 = gd_long8(1:8);

write_arrays('../data/grpdelay.txt', ...
  'fir', fir, 'long', long, 'iirb', iirb, 'iira', iira, ...
  'gd_fir', gd_fir, 'w_fir', w_fir, 'gd_iir', gd_iir, 'w_iir', w_iir, ...
  'gd_hz', gd_hz, 'f_hz', f_hz, 'wlist', wlist, 'gd_list', gd_list, ...
  'gd_long8', gd_long8);
