% Reference linear-phase crossover sections (GNU Octave with the signal package): window-method
% designs of the order estimated from the attenuation and the transition width, with Octave's
% Kaiser window. The window method is written out (the ideal response, windowed, scaled to unit
% gain at DC, at half the sample rate or at the centre of the band) because Octave's own fir1
% samples the response on a grid instead. Run from this folder: octave-cli design_linxover.m;
% writes ../data/design_linxover.txt.
1;
pkg load signal;
function design_write(fid, name, v)
  fprintf(fid, '%s %d %d 0\n', name, rows(v), columns(v));
  fprintf(fid, '%.17g\n', v(:));
end
function h = design_ideal(fc, m)
  % the ideal low-pass of cut-off fc (1 = half the sample rate) at offsets m from the centre
  h = fc * ones(size(m));
  k = m ~= 0;
  h(k) = sin(pi * fc * m(k)) ./ (pi * m(k));
end
function b = design_fir1(N, Wn, type, w)
  m = (0:N)' - N / 2;
  if numel(Wn) == 2
    b = (design_ideal(Wn(2), m) - design_ideal(Wn(1), m)) .* w;
    f0 = pi * mean(Wn);
  elseif strcmp(type, 'high')
    b = ((m == 0) - design_ideal(Wn, m)) .* w;
    f0 = pi;
  else
    b = design_ideal(Wn, m) .* w;
    f0 = 0;
  end
  b = b / abs(sum(b .* exp(-1i * f0 * (0:N)')));
  b = b';
end
function FF = design_sections(Xf, As, TW)
  % TW: the transition widths (already halved or derived from the slope)
  N = max(floor((As - 7.95) ./ (14.357078426905355 * TW)) + 2);
  if rem(N, 2)
    N = N + 1;
  end
  if As > 50
    beta = 0.1102 * (As - 8.7);
  elseif As >= 21
    beta = 0.5842 * (As - 21) ^ 0.4 + 0.07886 * (As - 21);
  else
    beta = 0;
  end
  w = kaiser(N + 1, beta);
  NP = numel(Xf);
  FF = zeros(N + 1, NP + 1);
  FF(:, 1) = design_fir1(N, Xf(1), 'low', w)';
  if NP > 1
    for k = 2:NP
      FF(:, k) = design_fir1(N, [Xf(k - 1) Xf(k)], 'band', w)';
    end
    FF(:, NP + 1) = design_fir1(N, Xf(NP), 'high', w)';
  else
    d = zeros(N + 1, 1);
    d(N / 2 + 1) = 1;
    FF(:, 2) = d - FF(:, 1);
  end
end

fid = fopen('../data/design_linxover.txt', 'w');
% a width of 0.05 at 0.3, 60 dB
design_write(fid, 'width', design_sections(0.3, 60, 0.05 / 2));
% a slope of 96 dB per octave at 0.2, 100 dB: width As Xf / (2 slope)
design_write(fid, 'slope', design_sections(0.2, 100, 100 * 0.2 / (2 * 96)));
% 24 dB per octave at 0.2, 100 dB: the width exceeds the point and is cut to it
design_write(fid, 'cut', design_sections(0.2, 100, 0.2));
% two points, 40 dB, width 0.1
design_write(fid, 'bands', design_sections([0.1 0.4], 40, 0.1 / 2));
% three points by slope, 60 dB, 120 dB per decade (36 dB per octave)
xf = [0.05 0.2 0.5];
design_write(fid, 'three', design_sections(xf, 60, 60 * xf / (2 * 36)));
% 18 dB at 0.5, width 0.2: beta 0
design_write(fid, 'low_as', design_sections(0.5, 18, 0.2 / 2));
fclose(fid);
