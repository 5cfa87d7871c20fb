% Reference responses of the EQ plot's peaking sections (sample rate 48 kHz at Nyquist).
% Coefficients from the section's design rules, responses evaluated by freqz.
% Run: octave-cli --no-gui eq_section_references.m  (writes ../data/eq_section_references.txt)
pkg load signal

function [b, a, ok] = section(fc, gain, alpha)
  b = [1 0 0]; a = [1 0 0]; ok = false;
  A = 10 ^ (gain / 40);
  if A * A == 1 || alpha <= 1.0000009 || fc > 48000
    return;
  end
  w = fc / 48000;
  if w <= 0.9
    if alpha ^ 2 * w <= 1
      t = tan(((alpha ^ 2 - 1) / alpha) * pi * w / 2) / A;
    else
      T1 = tan(pi * w / (2 * alpha));
      T0 = tan(pi * w / 2);
      B = T0 ^ 2 / T1;
      t = (B - T1) / ((B * T1 + 1) * A);
    end
    N = 1 / (1 + t);
    a = [1, -2 * cos(pi * w) * N, (1 - t) * N];
    b = [(1 + t * A ^ 2) * N, -2 * cos(pi * w) * N, (1 - t * A ^ 2) * N];
  else
    t = 1 / (tan(pi / (2 * w)) * A);
    N = 1 / (1 + t);
    a = [1, (1 - t) * N, 0];
    b = [(1 + t * A ^ 2) * N, (1 - t * A ^ 2) * N, 0];
  end
  ok = abs(a(3)) < 1 && abs(a(2)) < 1 + a(3);
  if !ok
    b = [1 0 0]; a = [1 0 0];
  end
end

% centre Hz, gain dB, alpha
cases = [1000 6 2; 1000 -12 2^(1/24); 100 9 1.5; 40 -3 4; 15000 12 2; 8000 -20 1.2;
         20000 6 1.3; 45000 6 2; 1000 0 2; 1000 6 1.0000005; 47000 -9 1.1];
freqs = [20 50 100 250 1000 2000 5000 10000 15000 20000 30000 44000 47000];

out = fopen(fullfile(fileparts(mfilename('fullpath')), '..', 'data', 'eq_section_references.txt'), 'w');
fprintf(out, '# centre_Hz gain_dB alpha frequency_Hz response_dB (freqz at fs 96000)\n');
for k = 1:rows(cases)
  % The plot keeps its values as 32-bit floats and designs in double precision.
  alpha = double(single(cases(k, 3)));
  [b, a] = section(cases(k, 1), cases(k, 2), alpha);
  f = [freqs, cases(k, 1), double(single(cases(k, 1) / alpha)), double(single(cases(k, 1) * alpha))];
  f = f(f <= 48000);
  h = freqz(b, a, f, 96000);
  for i = 1:numel(f)
    fprintf(out, '%.9g %.9g %.9g %.9g %.9g\n', cases(k, 1), cases(k, 2), alpha, f(i), 20 * log10(abs(h(i))));
  end
end
fclose(out);
