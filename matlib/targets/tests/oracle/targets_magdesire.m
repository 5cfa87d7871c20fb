% Reference values for initqmagdesire, qmagdesire, magdesirecore and magdesire on a synthetic
% set of two speakers of two drivers, their steps transliterated (with the driver-offset
% alignment and the full-range assembly below them) onto Octave and the signal package. The
% group-delay band falls back on the crossover frequency in normalised units. Run from this
% folder (octave-cli targets_magdesire.m); writes ../data/targets_magdesire.txt with the inputs
% and, for the long targets, every 16th row.
pkg load signal
1;
function put(fid, name, a)
  fprintf(fid, '%s %d %d\n', name, rows(a), columns(a));
  fprintf(fid, '%.17g\n', a(:));
end
function in = inphase2(x1, x2)
  x = xcorr(x1, x2);
  [~, i1] = max(abs(x));
  in = x(i1) > 0;
end
function y = colfilter(h, x)
  for k = 1:columns(x)
    y(:, k) = filter(h(:, k), 1, x(:, k));
  end
end
function e = shifted(p, q, k, s)
  e = sum(([p; zeros(k, 1)] + s * [zeros(k, 1); q]) .^ 2);
end
function h = delayed(h, k)
  h = [zeros(k, 1); h(1:end - k)];
end
function [ho, d, Polarity] = fixdriveroffset2(x, h, S, N)
  WAY = 2;
  xx = colfilter(h, x);
  Polarity = ones(S * WAY, 1);
  for i = 2:S
    for w = 1:WAY
      Polarity((i - 1) * WAY + w) = inphase2(xx(:, w), xx(:, (i - 1) * WAY + w));
    end
  end
  Polarity(Polarity == 0) = -1;
  xx = xx .* repmat(Polarity.', rows(xx), 1);
  a = zeros(S, 1); an = a; b = zeros(N, S); c = b; bn = b; cn = b;
  for i = 1:S
    p = xx(:, 2 * i - 1); q = xx(:, 2 * i);
    a(i) = shifted(p, q, 0, 1); an(i) = shifted(p, q, 0, -1);
    for k = 1:N
      b(k, i) = shifted(p, q, k, 1); c(k, i) = shifted(q, p, k, 1);
      bn(k, i) = shifted(p, q, k, -1); cn(k, i) = shifted(q, p, k, -1);
    end
  end
  mds = max([b(end:-1:1, :); a.'; c], [], 1);
  mdsn = max([bn(end:-1:1, :); an.'; cn], [], 1);
  Polarity2 = ones(S * WAY, 1);
  if sum(mdsn > mds) > S / 2
    Polarity2(2:WAY:end) = -1;
    a = an; b = bn; c = cn;
  end
  Polarity = Polarity .* Polarity2;
  h = h .* repmat(Polarity.', rows(h), 1);
  ho = h;
  d = zeros(S, 1);
  for i = 1:S
    ma = a(i); [mb, ib] = max(b(:, i)); [mc, ic] = max(c(:, i));
    m = max([ma mb mc]);
    if m == ma
    elseif m == mb
      d(i) = -ib; ho(:, i * WAY) = delayed(h(:, i * WAY), ib);
    else
      d(i) = ic; ho(:, (i - 1) * WAY + 1) = delayed(h(:, (i - 1) * WAY + 1), ic);
    end
  end
end
function X = postprocess_xovers(x, XoverFilt, MaxODelay)
  WAY = columns(XoverFilt); S = columns(x) / WAY;
  X = fixdriveroffset2(x, repmat(XoverFilt, 1, S), S, MaxODelay);
  yf = [];
  for i = 1:S
    c = (i - 1) * WAY + 1:i * WAY;
    y = 0;
    for k = c
      y = y + conv(x(:, k), X(:, k));
    end
    yf(:, i) = y;
  end
  sp = ones(S, 1);
  for i = 2:S
    if ~inphase2(sp(1) * yf(:, 1), sp(i) * yf(:, i))
      sp(i) = -sp(i);
    end
  end
  if all(max(abs(yf)) ~= max(yf))
    sp = -sp;
  end
  for i = 1:S
    X(:, (i - 1) * WAY + 1:i * WAY) *= sp(i);
  end
end
function xf = makefull_int(x, XoverFilt, MaxODelay)
  WAY = columns(XoverFilt); S = columns(x) / WAY;
  XovNew = postprocess_xovers(x, XoverFilt, MaxODelay);
  N = rows(x) + rows(XovNew) - 1;
  for i = 1:S
    c = (i - 1) * WAY + 1:i * WAY;
    xf(:, i) = sum(colfilter(XovNew(:, c), [x(:, c); zeros(N - rows(x), WAY)]), 2);
  end
end
function M = db(M, n)
  M(M == 0) = eps; M = 20 * log10(M); M = M(1:n / 2 + 1, :);
end
function [XF, XXov, xf] = initqmagdesire(x, SRATE, Xov, MaxODelay, FFTSize)
  WAY = columns(Xov); S = columns(x) / WAY;
  xf = makefull_int(x, Xov, round(MaxODelay * SRATE / 1000));
  XF = db(abs(fft(xf, FFTSize)), FFTSize);
  if isequal(sum(Xov, 2), WAY * Xov(:, 1)), ref = Xov(:, 1); else ref = sum(Xov, 2); end
  XXov = abs(fft(ref, FFTSize));
  XF = XF - repmat(db(XXov, FFTSize), 1, S);
end
function p = fndx(f, scale)
  for k = 1:numel(f)
    i = find(scale >= f(k), 1);
    if isempty(i), i = numel(scale); end
    p(k) = i;
  end
end
function N = determineNmeld(i, Alli)
  at = find(Alli == i);
  if numel(at) > 1, N = 0; return; end
  N = 200;
  if at > 1, N = min(N, (i - Alli(at - 1)) / 2); end
  if at < numel(Alli), N = min(N, (Alli(at + 1) - i) / 2); end
  N = round(N);
  if mod(N, 2) == 1, N = N + 1; end
end
function out = tolinear(log_indx, v, lX)
  out = zeros(lX, 1);
  out(1) = v(1);
  out(2:lX) = interp1(log_indx(2:lX), v(2:lX), (2:lX)', 'linear');
end
function [XMDout, GDRange, err] = magdesirecore(X, SPEAKERS, INTERVALS, MAXBOOST, MAXCUT, SMOOTH, MATCH, XOVERFREQ, SRATE)
  WAY = columns(X) / SPEAKERS;
  err = 0;
  XOVERFREQ = XOVERFREQ * 2 / SRATE;
  [r, c] = size(X);
  if r == 1, X = X.'; end
  [lX, M] = size(X);
  lin_indx = (1:lX)';
  INTERVALS = INTERVALS(:).'; MAXBOOST = MAXBOOST(:); MAXCUT = MAXCUT(:);
  if INTERVALS(1) ~= 0
    INTERVALS = [0 INTERVALS]; MAXBOOST = [0; MAXBOOST]; MAXCUT = [0; MAXCUT];
  end
  if INTERVALS(end) ~= SRATE / 2
    INTERVALS = [INTERVALS SRATE / 2]; MAXBOOST = [MAXBOOST; 0]; MAXCUT = [MAXCUT; 0];
  end
  FIntSamp = round((lX - 1) * INTERVALS / (SRATE / 2)) + 1;
  FIntSamp(INTERVALS == SRATE / 2) = lX;
  cc = 0;
  for m = 1:numel(FIntSamp) - 1
    if FIntSamp(m) == FIntSamp(m + 1)
      MAXBOOST(m - cc) = []; MAXCUT(m - cc) = []; INTERVALS(m - cc) = []; cc++;
    end
  end
  FIntSamp = unique(FIntSamp);
  MAXBOOSTsmth = zeros(lX, 1); MAXCUTsmth = zeros(lX, 1);
  for m = 2:numel(FIntSamp)
    MAXBOOSTsmth(FIntSamp(m - 1):FIntSamp(m)) = -MAXBOOST(m - 1);
    MAXCUTsmth(FIntSamp(m - 1):FIntSamp(m)) = MAXCUT(m - 1);
  end
  E = lX * INTERVALS / (SRATE / 2);
  log_indx = logspace(0, log10(lX), lX)';
  log_indx(1) = 1; log_indx(end) = lX;
  MAXBOOSTlg = interp1(lin_indx, MAXBOOSTsmth, log_indx, '*linear');
  MAXCUTlg = interp1(lin_indx, MAXCUTsmth, log_indx, '*linear');
  if SMOOTH ~= 0
    for m = 2:numel(FIntSamp) - 1
      if MAXBOOST(m) ~= MAXBOOST(m - 1) || MAXCUT(m) ~= MAXCUT(m - 1)
        if E(m - 1) ~= 0 && (E(m) / E(m - 1) <= 2 || E(m + 1) / E(m) <= 2)
          fdiff = min(round(SMOOTH * (E(m) - E(m - 1)) / 2), round(SMOOTH * (E(m + 1) - E(m)) / 2));
        elseif E(m - 1) == 0 && E(m + 1) / E(m) <= 2
          fdiff = round(SMOOTH * (E(m + 1) - E(m)) / 2);
        else
          fdiff = round(SMOOTH * E(m) / 4);
        end
        p = fndx([E(m) - fdiff, E(m) + fdiff], log_indx);
        if p(2) - p(1) > 1
          L = p(2) - p(1) + 1; j = (0:L - 1)';
          hc = (cos(pi * j / (L - 1)) - 1) / 2;
          if MAXBOOST(m) ~= MAXBOOST(m - 1)
            MAXBOOSTlg(p(1):p(2)) = (MAXBOOST(m) - MAXBOOST(m - 1)) * hc - MAXBOOST(m - 1);
          end
          if MAXCUT(m) ~= MAXCUT(m - 1)
            MAXCUTlg(p(1):p(2)) = (MAXCUT(m - 1) - MAXCUT(m)) * hc + MAXCUT(m - 1);
          end
        end
      end
    end
    MAXBOOSTsmth = tolinear(log_indx, MAXBOOSTlg, lX);
    MAXCUTsmth = tolinear(log_indx, MAXCUTlg, lX);
  end
  Xmod = X;
  % the window method itself (Octave's fir1 samples the response on a grid instead)
  k = -64:64; b = 0.001 * sinc(0.001 * k) .* (0.54 - 0.46 * cos(2 * pi * (0:128) / 128));
  b = b / sum(b);
  for m = 1:M
    col = max(Xmod(:, m), MAXBOOSTsmth); col = min(col, MAXCUTsmth);
    Xlg = interp1(lin_indx, X(:, m), log_indx, '*linear');
    B = find(diff(sign(double(Xlg > MAXBOOSTlg))) ~= 0);
    C = find(diff(sign(double(Xlg > MAXCUTlg))) ~= 0);
    ALLindx = sort([B(:); C(:)]);
    Xmodlg = interp1(lin_indx, col, log_indx, '*linear');
    Xmodlg2 = Xmodlg;
    s = conv(Xmodlg, b(:)); XmodlgSmth = s(65:64 + lX);
    for a = ALLindx'
      Nmeld = determineNmeld(a, [1; ALLindx; lX]);
      if Nmeld ~= 0
        W = ((cos(linspace(-pi, pi, Nmeld)) + 1) / 2)';
        ir = a - Nmeld / 2 + 1:a + Nmeld / 2;
        Xmodlg2(ir) = XmodlgSmth(ir) .* W + Xmodlg(ir) .* (1 - W);
      end
    end
    Xmod(:, m) = tolinear(log_indx, Xmodlg2, lX);
  end
  XMD = 10 .^ ((X - Xmod) / 20);
  usable = (X - Xmod >= 0) & (Xmod ~= 0);
  mn = 1 / 1200; iw = 0;
  for m = 1:WAY:(SPEAKERS - 1) * WAY + 1
    t = find(usable(:, m));
    if isempty(t)
      if ~any(X(:, m) - Xmod(:, m) >= 0), err = 1; mn = 1 / 1200; break; end
      t = lX / 1200; iw++;
    end
    mn = max(mn, t(1) / lX);
  end
  mx = 1; it = 0;
  for m = WAY:WAY:SPEAKERS * WAY
    t = find(usable(:, m));
    if isempty(t)
      if ~any(X(:, m) - Xmod(:, m) >= 0), err = 1; mx = 1; break; end
      t = lX; it++;
    end
    mx = min(mx, t(end) / lX);
  end
  if ~isempty(XOVERFREQ)
    if iw == SPEAKERS, mn = XOVERFREQ(1); end
    if it == SPEAKERS, mx = XOVERFREQ(end); end
  end
  GDRange = [mn mx];
  if MATCH
    for n = 1:WAY
      idx = n:WAY:M; [~, k] = min(XMD(1, idx));
      XMDout(:, n) = [XMD(:, idx(k)); XMD(lX - 1:-1:2, idx(k))];
    end
  else
    XMDout = [XMD; XMD(lX - 1:-1:2, :)];
  end
  if c > r, XMDout = XMDout.'; end
end

% The set: two speakers of a woofer and a tweeter, 400 samples, 48 kHz; speaker 2 a little
% louder, its tweeter 3 samples late. Crossover filters: 2nd-order-like FIR pairs at 2 kHz.
SRATE = 48000; n = (0:399)';
w1 = exp(-n / 40) .* sin(2 * pi * 300 * n / SRATE + 0.3) .* (n >= 5);
t1 = exp(-n / 6) .* cos(2 * pi * 6000 * n / SRATE) .* (n >= 8);
w2 = 1.2 * exp(-n / 45) .* sin(2 * pi * 280 * n / SRATE + 0.2) .* (n >= 5);
t2 = 1.1 * exp(-(n - 3) / 6) .* cos(2 * pi * 6000 * (n - 3) / SRATE) .* (n >= 11);
x = [w1 t1 w2 t2];
Xov = [fir1(64, 2000 / 24000)', fir1(64, 2000 / 24000, 'high')'];
INTERVALS = [100 500 2000 10000]; MAXBOOST = [6 3 2]; MAXCUT = [10 6 4];
SMOOTH = 0.5; XOVERFREQ = 2000; MaxODelay = 0.25;

fid = fopen('../data/targets_magdesire.txt', 'w');
put(fid, 'x', x); put(fid, 'Xov', Xov);
[XF, XXov, xf] = initqmagdesire(x, SRATE, Xov, MaxODelay, 8192);
put(fid, 'xf', xf);
put(fid, 'XF_rows16', XF(1:16:end, :));
put(fid, 'XXov_rows16', XXov(1:16:end, :));
[XMD, GD, err] = magdesirecore(XF, 2, INTERVALS, MAXBOOST, MAXCUT, SMOOTH, 0, 0, SRATE);
put(fid, 'q_XMDout_rows16', XMD(1:16:end, :) .* repmat(XXov(1:16:end), 1, 2));
k = find(linspace(0, SRATE / 2, rows(XF)) > INTERVALS(1), 1);
put(fid, 'q_anotherscale', 10 ^ (mean(XF(k, :)) / 20));
put(fid, 'q_err', err);
[XMDm, GDm] = magdesirecore(XF, 2, INTERVALS, MAXBOOST, MAXCUT, SMOOTH, 1, 0, SRATE);
put(fid, 'qmatch_XMDout_rows16', XMDm(1:16:end, :) .* XXov(1:16:end));
[XF32, ~, xf32] = initqmagdesire(x, SRATE, Xov, MaxODelay, 32768);
[XMD32, GD32, err32] = magdesirecore(XF32, 2, INTERVALS, MAXBOOST, MAXCUT, SMOOTH, 0, XOVERFREQ, SRATE);
put(fid, 'm_XMDout_rows64', XMD32(1:64:end, :));
put(fid, 'm_GDRange', GD32);
put(fid, 'm_err', err32);
% the core alone with every limit zero: no bin usable, the crossover as the fall-back
[~, GD0] = magdesirecore(XF, 2, INTERVALS, [0 0 0], [0 0 0], SMOOTH, 0, XOVERFREQ, SRATE);
put(fid, 'zero_GDRange', GD0);
fclose(fid);
