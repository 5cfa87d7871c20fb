1;
% EqSliders step by step, with its local functions, for reference. Uses paraeq_ref of
% paraeq_sections.m, Octave's czt and freqz (signal package) and pchip interpolation.
function X = calcfreq_ref(x, Fmin, Fmax)
  [r, c] = size(x);
  bin = Fmax / r;
  W = exp(-j * pi * Fmax / (24000 * r));
  w = hanning(2 * r + 2); w = w(2:end - 1);
  x = x .* repmat(w(r + 1:2 * r), 1, c);
  X = 20 * log10(abs(czt(x, r, W, 1)));
  X = X(round(Fmin / bin):end, :);
end
function [Fmin, Fmax] = fixrange_ref(X, Fmin, Fmax, MIN)
  bin = (Fmax - Fmin) / (rows(X) - 1);
  lo = []; hi = [];
  for k = 1:columns(X)
    f = find(X(:, k) > MIN);
    if ~isempty(f)
      lo(end + 1) = Fmin + (f(1) - 1) * bin;
      hi(end + 1) = Fmin + (f(end) - 1) * bin;
    end
  end
  if isempty(lo), error('No valid data in this range'); end
  Fmin = min(lo); Fmax = max(hi);
end
function Ycom = common_ref(Y, MIN)
  Yt = Y; Yt(Yt < MIN) = 0;
  IP = find(all(Yt >= 0, 2)); IM = find(all(Yt <= 0, 2));
  Ypp = Y; Ypp(Ypp < 0) = 100;
  Ymm = Y; Ymm(Ymm >= 0) = -100;
  Ycom = zeros(length(Yt), 1);
  Ycom(IP) = min(Ypp(IP, :), [], 2);
  Ycom(IM) = max(Ymm(IM, :), [], 2);
  Ycom(abs(Ycom) == 100) = 0;
end
function z = laxcross(x)
  z = find(diff(sign(x(:))) ~= 0);
end
function [Gs, Xs, Qs, yi] = eqsliders_ref(Y, N, weights, Xmin, Xmax, MAXBOOST, MAXCUT, opts)
  MM = -12; MIN_ALPHA = 2 ^ (1 / 24); MAXQ = MIN_ALPHA / (MIN_ALPHA ^ 2 - 1);
  items = strsplit(lower(opts), {';', ','});
  has = @(k) any(strcmp(items, k));
  if rows(Y) == 1, Y = Y.'; end
  if isempty(weights), weights = ones(1, columns(Y)); end
  weights = weights / sum(weights);
  Y1 = Y;
  if has('time'), Y1 = calcfreq_ref(Y1, Xmin, Xmax); end
  [Xmin2, Xmax2] = fixrange_ref(Y1, Xmin, Xmax, MM);
  if ~has('time')
    bin = (Xmax - Xmin) / (rows(Y) - 1);
    Y = Y(round((Xmin2 - Xmin) / bin) + 1:round((Xmax2 - Xmin) / bin) + 1, :);
  end
  Xmin = Xmin2; Xmax = Xmax2;
  if has('time'), Y = calcfreq_ref(Y, Xmin, Xmax); end
  [r, c] = size(Y);
  for k = 1:c, Y(:, k) = Y(:, k) * weights(k); end
  if has('common')
    Y = common_ref(Y * c, MM);
  else
    Y = sum(Y, 2);
  end
  ny = rows(Y);
  if N > ny, N = ny; end
  X = linspace(Xmin, Xmax, ny)';
  Xli = logspace(log10(Xmin), log10(Xmax), ny)'; Xli(1) = Xmin; Xli(end) = Xmax;
  Yli = interp1(X, Y, Xli, '*pchip');
  if ~has('experimental')
    Xs = logspace(log10(Xmin), log10(Xmax), N + 2)'; Xs = Xs(2:end - 1);
    alpha = sqrt(Xs(2) / Xs(1));
    Qs = alpha / (alpha ^ 2 - 1) * ones(N, 1);
  else
    Yd = [0; diff(Yli)]; Ydd = [0; diff(Yd)];
    Ydd = conv(Ydd, ones(7, 1) / 7); Ydd = Ydd(4:end - 3);
    ind = laxcross(Yd);
    pk = ind(Yli(ind) > 0 & Ydd(ind) <= 0);
    dp = ind(Yli(ind) < 0 & Ydd(ind) >= 0);
    cand = sort([pk; dp]); cand = cand(cand ~= 1);
    kept = []; alpha = [];
    for n = 1:length(cand)
      at = cand(n); G = Yli(at);
      hl = laxcross(double(Yli > G / 2));
      if isempty(hl), continue; end
      [~, m] = min(abs(hl - at));
      a = Xli(at) / Xli(hl(m));
      if a < 1, a = 1 / a; end
      if a < MIN_ALPHA, a = MIN_ALPHA; end
      if a >= 1.5, continue; end
      kept(end + 1, 1) = at; alpha(end + 1, 1) = a;
    end
    Xs = Xli(kept); Qs = alpha ./ (alpha .^ 2 - 1);
    if numel(Xs) > N
      lv = min(max(Yli(kept), -MAXBOOST), MAXCUT);
      wt = abs(lv) ./ Qs;
      nz = wt ~= 0; wt = wt(nz); Xs = Xs(nz); Qs = Qs(nz);
      [~, o] = sort(wt); o = flipud(o(:));
      N = min(N, numel(o));
      Xs = Xs(o(1:N)); Qs = Qs(o(1:N));
    end
    N = numel(Xs);
    if N == 0
      Xs = (Xmax + Xmin) / 2; a = max(Xs / Xmin, MIN_ALPHA); Qs = a / (a ^ 2 - 1); N = 1;
    end
  end
  RC = zeros(ny, N);
  if ~has('paraeq')
    offs = ny / (N + 1); w = pi / offs;
    for k = 0:N - 1
      is = ceil(k * offs); ie = floor((k + 2) * offs);
      if ie == ny, ie = ny - 1; end
      jj = (is:ie)';
      RC(jj + 1, k + 1) = (1 + cos(w * jj + (k + 1) * pi)) / 2;
    end
  else
    MAXBOOST = max(0.9 * MAXBOOST - 1, 0); MAXCUT = max(0.9 * MAXCUT - 1, 0);
    Yli(Yli < -MAXBOOST) = -MAXBOOST; Yli(Yli > MAXCUT) = MAXCUT;
    for k = 1:N
      [b, a] = paraeq_ref(Xs(k) / 24000, Qs(k), 6);
      RC(:, k) = 20 * log10(abs(freqz(b, a, Xli, 48000)));
    end
  end
  Gs = RC \ Yli; yli = RC * Gs;
  Gs = -Gs;
  if has('paraeq'), Gs = Gs * 6; end
  Gs(Gs > MAXBOOST) = MAXBOOST; Gs(Gs < -MAXCUT) = -MAXCUT;
  Qs = Qs + 5; Qs(Qs > MAXQ) = MAXQ;
  yi = interp1(Xli, yli, X, 'linear');
  if r == 1, Gs = Gs.'; Qs = Qs.'; Xs = Xs.'; yi = yi.'; end
end
