% Reference design for the gddesire tests: the whole design written out in Octave (signal
% package) on a synthetic two-speaker, two-way set, with the two assembly stand-ins of the test
% (full response = sum of the drivers filtered by their crossovers; post-processing hands the
% filters back). Writes the inputs and the results to ../data/gddesire.txt.
% Run: octave-cli gddesire.m
pkg load signal;
1;

function put(fid, name, x)
  fprintf(fid, '%s %d %d\n', name, rows(x), columns(x));
  fprintf(fid, '%.17g\n', x(:));
end

function x = drv(rows_, d, r, theta, g)
  x = zeros(rows_, 1); n = (0:rows_-d-1)';
  x(d+1:end) = g * r.^n .* cos(theta * n);
end

function h = firwls_logerr(A, N)
  % {"logerr", 3} on the default M-point grid; with N > M the target is first interpolated
  % (shape-preserving cubic) onto the N-point grid, its NaN tail held at the last valid value.
  A = A(:); M = numel(A); L = M;
  if N > M
    F = (0:M-1)' / M; Fn = (0:N-1)' / N;
    A = interp1(F, abs(A), Fn, 'pchip', NaN) .* exp(1i * interp1(F, unwrap(angle(A)), Fn, 'pchip', NaN));
    bad = find(isnan(A)); if ~isempty(bad), A(bad) = A(bad(1) - 1); end
    L = N;
  end
  W = ones(L, 1); Wsaved = W; ERR = zeros(L, 3);
  h = design(A, W, N, L);
  for k = 2:3
    H = freqz(h, 1, L); H = H(:);
    D = A; D(D == 0) = eps; R = H; R(R == 0) = eps;
    LOG = (log10(abs(D)) - log10(abs(R))).^2;
    Wn = LOG ./ (abs(D - R).^2); Wn = Wn / max(Wn);
    ERR(:, k-1) = LOG; Wsaved(:, k) = Wn; W = Wn; W(W < 0.001) = 0.001;
    h = design(A, W, N, L);
  end
  H = freqz(h, 1, L); H = H(:);
  ERR(:, 3) = (log10(abs(A)) - log10(abs(H))).^2;
  [~, i] = min(sum(ERR, 1));
  if i ~= 3, h = design(A, Wsaved(:, i), N, L); end
end

function h = design(A, W, N, M)
  % Normal equations from the 2M-point inverse FFT of the weights on the M-point grid.
  Q = 2 * M * real(ifft(W, 2 * M)); d = 2 * M * real(ifft(A .* W, 2 * M));
  Q = Q(1:N); d = d(1:N); Q(1) = Q(1) + 1e-6;
  h = toeplitz(Q) \ d;
end

function y = remlin(x, R)
  N = rows(x); NN = R(2) - R(1) + 1;
  A = [(1:NN)' / N, ones(NN, 1)];
  V = A \ x(R(1):R(2), :);
  y = x;
  for m = 1:columns(x)
    y(:, m) = x(:, m) + linspace(0, -V(1, m), N)';
    c = 1;
    while abs(V(1, m)) > 0.5
      V(:, m) = A \ y(R(1):R(2), m);
      y(:, m) = y(:, m) + linspace(0, -V(1, m), N)';
      c = c + 1; if c > 10, break; end
    end
  end
end

function phi = aphoffset(GD, NR)
  GD = GD(:); K = numel(GD);
  phi = -(pi / K) * cumsum([0; GD]);
  phi = remlin(phi, [NR(1), NR(end)]);
  phi = mod(phi(NR(1)), 2 * pi);
end

function b = sallpass(T0, L)
  K = rows(T0); T0 = [T0; T0(K-1:-1:2, :)]; P = rows(T0); N = P / 2;
  w = [Inf, 1:N, N-1:-1:1]';
  t = real(ifft(T0)) ./ repmat(w, 1, columns(T0));
  R = real(ifft(exp(real(fft(t))))); R = R / R(1);
  a = zeros(L, columns(R));
  for m = 1:columns(R), a(:, m) = levinson(R(:, m), L - 1).'; end
  b = a(end:-1:1, :);
end

function y = shaped(maxGD, phArea, N)
  if phArea < 0, maxGD = -maxGD; end
  y = zeros(N, 1);
  if abs(phArea) < abs(maxGD * N / 2)
    y(1) = phArea / N; y(2:N) = linspace(2 * phArea / N, 0, N - 1);
  else
    p = round((2 * abs(phArea) - N * abs(maxGD)) / abs(maxGD)); p = min(p, N);
    y(1) = maxGD / 2; y(2:p) = maxGD; y(p+1:N) = linspace(maxGD, 0, N - p);
  end
end

function [M, G] = mngderr(in, N, FI, REF_M, REF_GD)
  r = FI(1):FI(2);
  X = fft(in, 2 * N);
  pad = [in; zeros(N - rows(in), columns(in))];
  Xn = fft(pad .* repmat((0:N-1)', 1, columns(in)), 2 * N);
  gd = real(Xn(r, :) ./ X(r, :));
  M = 20 * max(max(abs(log10(REF_M(r, :) ./ abs(X(r, :))))));
  d = REF_GD(r, :) - gd;
  G = max(max(abs(d - repmat(mean(d, 1), rows(d), 1))));
end

function [y, Delay, mErrOK, GDErrOK] = trimall(b, N, Mvar, Gvar, Frange, DRange)
  DRange = sort(DRange); WAY = numel(N); M = columns(b); Lb = max(size(b));
  NREF = 2 * 2^nextpow2(max(N));
  FI = zeros(2, WAY);
  for k = 1:WAY
    FI(:, k) = min(max(round(sort(Frange(:, k)) * NREF), 1), NREF);
  end
  REF_M = ones(NREF, M); hap = zeros(2 * Lb, M); REF_GD = zeros(NREF, M);
  u = [1; zeros(2 * Lb - 1, 1)];
  for j = 1:M
    hap(:, j) = filter(b(:, j), b(end:-1:1, j), u);
    REF_GD(:, j) = grpdelay(hap(:, j), 1, NREF);
  end
  [~, pk] = max(abs(hap)); indx = min(pk) - 1;
  lD = indx - DRange(2); hD = indx - DRange(1);
  midOK = 0; mErrOK = 0; GDErrOK = 0; acc = 0;
  if lD > 0 && hD > 0
    while hD - lD > 2
      mid = round(lD + (hD - lD) / 2); me = -Inf; ge = -Inf;
      for k = 1:WAY
        [a1, a2] = mngderr(hap(mid+1:mid+N(k), :), NREF, FI(:, k), REF_M, REF_GD);
        me = max(me, a1); ge = max(ge, a2);
      end
      if me < Mvar && ge < Gvar
        midOK = mid; mErrOK = me; GDErrOK = ge; lD = mid; acc = 1;
      else
        hD = mid;
      end
    end
  end
  if ~acc
    mErrOK = -Inf; GDErrOK = -Inf;
    for k = 1:WAY
      [a1, a2] = mngderr(hap(1:N(k), :), NREF, FI(:, k), REF_M, REF_GD);
      mErrOK = max(mErrOK, a1); GDErrOK = max(GDErrOK, a2);
    end
  end
  Delay = Lb - midOK;
  y = cell(1, WAY);
  for k = 1:WAY, y{k} = hap(midOK+1:midOK+N(k), :); end
end

function gd = mtxgrpdelay(x, N)
  gd = zeros(N + 1, columns(x));
  for c = 1:columns(x)
    col = x(:, c); n = (0:rows(col)-1)'; s = (-1).^n;
    gd(1:N, c) = grpdelay(col, 1, N);
    gd(N + 1, c) = sum(n .* col .* s) / sum(col .* s);
  end
end

% The synthetic set (the same as the test reads back).
rows_ = 256; SR = 48000;
x = [drv(rows_, 2, 0.97, 0.08, 1.0), drv(rows_, 1, 0.6, 1.2, 0.8), ...
     drv(rows_, 3, 0.96, 0.1, 0.9), drv(rows_, 1, 0.5, 1.3, 0.7)];
xfb = [drv(rows_, 0, 0.9, 0.3, 1.0), drv(rows_, 0, 0.88, 0.35, 1.0)];
fc = 2 * 2000 / SR; nn = (0:62)'; t = nn - 31;
sincv = sin(pi * fc * t) ./ (pi * t); sincv(t == 0) = fc;
hw = 0.5 - 0.5 * cos(2 * pi * (nn + 1) / 64);
Xov = [sincv .* hw, (t == 0) - sincv .* hw];
XFBdesired = ones(512, 1); MaxDelayMs = 2; MaxMagError = 3; MaxGDErrorMs = 2;
GDRange = [0.002, 0.1]; XFREQ = 2000; FLength0 = [320, 320];

S = 2; W = 2; n = 512;
MaxGDError = round(MaxGDErrorMs * SR / 1000); MaxDelay = round(MaxDelayMs * SR / 1000);
XFREQn = 2 * XFREQ / SR;
MaxLength = max(FLength0);
XovLength = zeros(1, W); XovDelay = zeros(1, W);
for w = 1:W
  sig = find(abs(Xov(:, w)) >= 10 * eps);
  XovDelay(w) = sig(1) - 1; XovLength(w) = sig(end) - XovDelay(w);
end
if all(FLength0 == FLength0(1)), XovLength = XovLength + XovDelay; end
FLength = FLength0 - XovLength + 1; FLength(mod(FLength, 2) == 1) += 1;

X = fft(xfb, n); D = repmat(XFBdesired, 1, S);
Xs = exp(conj(hilbert(log(D ./ abs(X)))));
MinpInvOfb = zeros(max(FLength), S * W);
for s = 1:S
  for w = 1:W
    h = firwls_logerr(Xs(1:n/2, s), FLength(w));
    MinpInvOfb(:, (s-1)*W + w) = [h; zeros(max(FLength) - FLength(w), 1)];
  end
end
y_mp = [];
for s = 1:S
  acc = 0;
  for w = 1:W
    k = (s-1)*W + w;
    c = conv(conv(x(:, k), MinpInvOfb(:, k)), Xov(:, w));
    acc = acc + c;
  end
  y_mp = [y_mp, acc];
end
N_GD = 2^nextpow2(rows(y_mp));
GD = mtxgrpdelay(y_mp, N_GD);
GDRangeS = ceil(GDRange([1 end]) * (N_GD + 1))'; GDRangeS(1) += 1;
Y_MP = fft(y_mp, 2 * N_GD);

% stepopt
done = 0;
for s = 1:S
  endph = unwrap(angle(Y_MP(1:N_GD+1, s))) + GD(:, s) .* linspace(0, pi, N_GD + 1)';
  q = fix(endph / pi); Ia = find(diff(q) ~= 0) + 1;
  for k = 1:numel(Ia)
    if Ia(k) > GDRangeS(1) && Ia(k) < GDRangeS(2)
      GDRangeS(1) = Ia(k); done = 1; break;
    end
  end
  if done, break; end
end
XF = [0, XFREQn, 1]; GDRangeX = zeros(2, W);
for w = 1:W
  GDRangeX(1, w) = min(max(XF(w), GDRange(1)), XF(w+1));
  GDRangeX(2, w) = min(max(XF(w), GDRange(end)), XF(w+1));
end
MErrOK = 0; GDErrOK = 0; APDelayOK = 0;
GDm = mean(GD, 2); AddDelayOK = Inf;
idx = GDRangeS(1):GDRangeS(2); g = GDm(idx); min_GD = min(g(g > 0));
Nall = max(FLength); lD = 1; hD = min(Nall / 2, ceil(max(g - min_GD)) + 1);
while hD - lD > 2
  AddDelay = round(lD + (hD - lD) / 2); F = min_GD + AddDelay;
  GDD = GDm; I = idx(GDm(idx) < F); GDD(I) = F;
  if I(end) < N_GD + 1
    m = F - GDD(I(end) + 1); if m > 0, GDD(I(end)+1:end) += m; end
  end
  if I(1) > 1
    m = F - GDD(I(1) - 1); if m > 0, GDD(1:I(1)-1) += m; end
  end
  phi = aphoffset(GDD, [I(1), I(end)]);
  phi_fix = pi / 2 - mod(phi - pi / 2, pi);
  phN = idx(1) - 1; phArea = -phi_fix * N_GD / pi;
  if phArea > 0, maxd = MaxDelay - min(GDD - GDm); else maxd = MaxDelay - max(GDD - GDm); end
  GDDph = GDD; GDDph(1:phN) += shaped(maxd, phArea, phN);
  before = pi / 2 - mod(phi - pi / 2, pi);
  after = aphoffset(GDDph, [I(1), I(end)]); after = pi / 2 - mod(after - pi / 2, pi);
  if abs(after) > abs(before), GDDph = GDD; end
  GDD = GDDph;
  T = repmat(GDD - GDm, 1, S);
  for s = 1:S
    col = T(:, s); sel = (1:numel(col))' > idx(1) & col > AddDelay; col(sel) = AddDelay; T(:, s) = col;
  end
  b = sallpass(T, Nall);
  unstable = 0;
  for s = 1:S
    if any(abs(roots(b(end:-1:1, s))) >= 1), unstable = 1; break; end
  end
  if unstable, MaxDelay = 0; break; end
  [HapInv, APDelay, MErr, GDErr] = trimall(b, FLength, MaxMagError, MaxGDError, GDRangeX, [0, MaxDelay + 1]);
  [~, pk] = max(abs(HapInv{1}));
  if APDelay == round(Nall / 2), pk = MaxDelay + 2; end
  if max(pk) - 1 <= MaxDelay && MErr < MaxMagError && GDErr < MaxGDError
    HapInvOK = HapInv; AddDelayOK = AddDelay; lD = AddDelay;
    MErrOK = MErr; GDErrOK = GDErr; APDelayOK = APDelay;
  else
    hD = AddDelay;
  end
end
if MaxDelay == 0 || isinf(AddDelayOK)
  for w = 1:W, HapInvOK{w} = [ones(1, S); zeros(FLength(w) - 1, S)]; end
  MErrOK = 0; GDErrOK = 0; APDelayOK = 0; AddDelayOK = 0;
end
InvO = zeros(MaxLength, S * W); MinpInvO = zeros(MaxLength, S * W);
for s = 1:S
  for w = 1:W
    k = (s-1)*W + w;
    col = HapInvOK{w}(:, s);
    f = filter(MinpInvOfb(:, k), 1, col);
    InvO(:, k) = [f; zeros(MaxLength - numel(f), 1)];
    MinpInvO(:, k) = [MinpInvOfb(:, k); zeros(MaxLength - rows(MinpInvOfb), 1)];
  end
end

out = fopen('../data/gddesire.txt', 'w');
put(out, 'x', x); put(out, 'xfb', xfb); put(out, 'Xov', Xov);
put(out, 'Inv', InvO); put(out, 'MinpInv', MinpInvO);
put(out, 'MErrOK', MErrOK); put(out, 'GDErrOK', GDErrOK); put(out, 'APFiltDelay', APDelayOK);
put(out, 'AddDelayOK', AddDelayOK);
fclose(out);
printf('AddDelayOK %g APDelay %g MErr %g GDErr %g\n', AddDelayOK, APDelayOK, MErrOK, GDErrOK);
