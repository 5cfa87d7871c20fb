% Reference values for fextents and pnorm, computed step by step with GNU Octave's own fft,
% interp1, logspace and cumsum. Run from this folder (octave-cli extents_norm.m); writes
% ../data/extents_norm.txt. The inputs are closed-form signals that the tests rebuild.
1;
function x = sig1(n)
  k = (1:n)';
  x = exp(-k / 30) .* sin(0.4 * k);
end
function x = sig2(n)
  k = (1:n)';
  x = exp(-k / 80) .* cos(0.05 * k) + 0.01 * sin(2.5 * k);
end
function f = has(opt, key)
  f = ~isempty(strfind([';' upper(strrep(opt, ',', ';')) ';'], [';' upper(key) ';']));
end
function put(fid, name, a)
  fprintf(fid, '%s %d %d\n', name, rows(a), columns(a));
  fprintf(fid, '%.17g\n', a(:));
end

function y = fext(x, SRATE, EMIN, RANGE, islog)
  wasrow = rows(x) == 1;
  if wasrow, x = x.'; end
  [n, c] = size(x);
  RANGE = sort(RANGE);
  NFFT = 2 ^ nextpow2(n);
  P = abs(fft(x, 2 * NFFT)) .^ 2;
  P = P(1:NFFT + 1, :);
  klo = ceil(RANGE(1) * NFFT / SRATE * 2);
  P(1:klo, :) = 0;
  khi = ceil(RANGE(2) * NFFT / SRATE * 2);
  P(khi + 1:end, :) = 0;
  if islog
    s = [0; logspace(0, log10(NFFT), NFFT)'];
    s(end) = NFFT;   % 10^log10(NFFT) may round past the last position
    P = interp1((0:NFFT)', P, s);
  else
    s = (0:NFFT)';
  end
  F = cumsum(P);
  B = cumsum(flipud(P));
  T = F(end, :);
  if isempty(EMIN)
    es = [];
    for i = 1:c
      fl = P(P(:, i) < mean(P(:, i)), i);
      if isempty(fl), nf = 0; else, nf = mean(fl); end
      if T(i) ~= 0, es(end + 1) = nf * numel(fl) / T(i); end
    end
    if isempty(es), e = 0; else, e = sum(es) / numel(es); end
  else
    e = EMIN ^ 2;
  end
  y = zeros(2, c);
  for i = 1:c
    if any(F(:, i))
      w0 = find(F(:, i) >= e * T(i), 1);
      w1 = NFFT + 2 - find(B(:, i) >= e * T(i), 1);
    else
      w0 = 1; w1 = NFFT + 1;
    end
    y(:, i) = [s(w0); s(w1)] / NFFT * SRATE / 2;
  end
  if wasrow, y = y.'; end
end

function [h, S] = pn(h, opt, R)
  numband = isnumeric(R);
  if numband, R = sort(R); end
  if numband && rows(R) == 1, R = R.'; end
  if has(opt, 'logfreq') && numband && ~isempty(R)
    R(1, R(1, :) == 0) = eps;
  end
  peak = has(opt, 'peak');
  [r, c] = size(h);
  if r == 1, h = h.'; end
  [M, N] = size(h);
  level = zeros(1, N);
  if numband
    if isempty(R), R = repmat([0; 1], 1, N); end
    if columns(R) == 1, R = repmat(R, 1, N); end
    if rows(R) == 1, R = [R; R]; end
    MM = 2 ^ (nextpow2(M) - 1);
    H = fft(h, 2 * MM);
    bins = round(R * (MM - 1)) + 1;
    for i = 1:N
      if bins(1, i) >= bins(2, i), bins(2, i) = bins(1, i) + 1; end
    end
    if has(opt, 'logfreq')
      for i = 1:N
        lo = bins(1, i); hi = bins(2, i);
        w = min(max(logspace(log10(lo), log10(hi), 2 * MM), lo), hi);
        v = interp1((lo:hi)', H(lo:hi, i), w');
        v(~isfinite(v)) = 0;
        H(:, i) = v;
        bins(:, i) = [1; 2 * MM];
      end
    end
    for i = 1:N
      m = abs(H(bins(1, i):bins(2, i), i));
      if peak, level(i) = max(m);
      else, level(i) = sqrt(sum(m .^ 2) / (bins(2, i) - bins(1, i) + 1)); end
    end
  else
    for i = 1:N
      if peak, level(i) = max(abs(fft(h(:, i), 2 ^ nextpow2(M))));
      else, level(i) = sqrt(real(h(:, i)' * h(:, i))); end
    end
  end
  common = true;
  if has(opt, 'avg'), level(:) = mean(level);
  elseif has(opt, 'min'), level(:) = min(level);
  elseif has(opt, 'max'), level(:) = max(level);
  else, common = false; end
  if all(level == 0), level(:) = 1; end
  if ~has(opt, 'nonorm')
    for i = 1:N, h(:, i) = h(:, i) / level(i); end
  end
  S = level;
  if common, S = level(1); end
  if r == 1, h = h.'; end
end

X = [sig1(300), sig2(300)];
Z = sig1(300) + 1i * sig2(300);
fid = fopen('../data/extents_norm.txt', 'w');

% fextents: name, signal, SRATE, EMIN, RANGE, log grid
put(fid, 'fextents_defaults', fext(X, 2, [], [0 1], true));
put(fid, 'fextents_srate', fext(X, 48000, [], [0 24000], true));
put(fid, 'fextents_emin_range', fext(X, 48000, 0.05, [15000 100], true));
put(fid, 'fextents_lin', fext(X, 2, [], [0 1], false));
put(fid, 'fextents_lin_emin', fext(X, 44100, 0.2, [0 22050], false));
put(fid, 'fextents_row', fext(sig1(300)', 2, [], [0 1], true));

% pnorm: name, option string, band ('FULL' for the whole spectrum); of h only its first
% eight rows are kept, enough to see every column's divisor
cases = {
  'pnorm_full_power', 'POWER', 'FULL';
  'pnorm_full_peak', 'peak', 'FULL';
  'pnorm_band_power', '', [0.4 0.1];
  'pnorm_band_peak', 'peak', [0.1; 0.4];
  'pnorm_logfreq', 'logfreq', [0; 1];
  'pnorm_logfreq_two_bands_max', 'logfreq;max', [0.2 0; 0.5 1];
  'pnorm_avg_nonorm', 'avg;nonorm', [0.05; 0.3];
  'pnorm_min_logfreq_peak', 'min,LogFreq,peak', [0.3; 0.6];
  'pnorm_one_frequency', 'power', 0.25;
};
for k = 1:rows(cases)
  [h, S] = pn(X, cases{k, 2}, cases{k, 3});
  put(fid, [cases{k, 1} '_h'], h(1:8, :));
  put(fid, [cases{k, 1} '_scale'], S);
end
[h, S] = pn(Z, 'logfreq', [0.1; 0.9]);
put(fid, 'pnorm_complex_logfreq_h_re', real(h(1:8)));
put(fid, 'pnorm_complex_logfreq_h_im', imag(h(1:8)));
put(fid, 'pnorm_complex_logfreq_scale', S);
[h, S] = pn(Z, 'POWER', 'FULL');
put(fid, 'pnorm_complex_full_scale', S);
fclose(fid);
