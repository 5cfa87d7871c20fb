% Reference values for rceps, hilbert and czt (GNU Octave with the signal package).
% Run from this folder: octave-cli rceps_hilbert_czt.m; writes ../data/{rceps,hilbert,czt}.txt.
% The inputs are closed-form sequences that the tests rebuild the same way (xform_wave).
1;
addpath('../../../../platform/numrt/tests/oracle');  % write_arrays
pkg load signal;
function x = xform_wave(n)
  k = (1:n)';
  x = sin(0.37 * k) + 0.5 * cos(1.3 * k .^ 1.1);
end
function y = xform_wave2(n)
  k = (1:n)';
  y = cos(0.21 * k) - 0.25 * sin(2.1 * k);
end

out = '../data/';

% rceps: both outputs for even and odd lengths, a row, and the cepstrum of columns
args = {};
for n = [7 8 33 64]
  [y, ym] = rceps(xform_wave(n));
  args = [args, {sprintf('cep_%d', n), y, sprintf('minphase_%d', n), ym}];
end
[y, ym] = rceps(xform_wave2(9).');
m = [xform_wave(16), xform_wave2(16)];
args = [args, {'cep_row', y, 'minphase_row', ym, 'cep_columns', real(ifft(log(abs(fft(m)))))}];
write_arrays([out 'rceps.txt'], args{:});

% hilbert: even and odd lengths, a row, columns, padding and cutting
m = [xform_wave(6), xform_wave2(6)];
write_arrays([out 'hilbert.txt'], ...
  'even', hilbert(xform_wave(8)), 'odd', hilbert(xform_wave(7)), ...
  'row', hilbert(xform_wave(7).'), 'columns', hilbert(m), ...
  'padded', hilbert(xform_wave(5), 8), 'cut', hilbert(xform_wave(9), 6), ...
  'single', hilbert(2.5));

% czt: a spiral arc, the default (the DFT), columns, a row, fewer points than samples
m = [xform_wave(6), xform_wave2(6)];
write_arrays([out 'czt.txt'], ...
  'spiral', czt(xform_wave(6), 9, exp(-0.3i), 0.9 * exp(0.1i)), ...
  'default', czt(xform_wave(8)), ...
  'columns', czt(m, 4, exp(-0.2i), 1), ...
  'row', czt(xform_wave(5).', 7, exp(-0.45i), 1.1), ...
  'short', czt(xform_wave(12), 3, exp(-0.05i), exp(0.2i)));
