% Reference outputs of the band split, re-forming, lifters, pre-processing record and
% smoothing, transliterated step by step onto Octave's own operations (upfirdn, conv, chebwin,
% fft, unwrap). Run from this folder (octave-cli cond_preprocess.m); writes
% ../data/cond_preprocess.txt. The inputs are closed-form signals that the tests rebuild.
1;
pkg load signal

function put(fid, name, a)
  fprintf(fid, '%s %d %d\n', name, rows(a), columns(a));
  fprintf(fid, '%.15g\n', a(:));
end

% The synthetic two-driver speaker: a low-frequency driver with a late reflection and a
% high-frequency driver, 400 samples each.
function x = drivers()
  n = (0:399)';
  woofer = exp(-n / 40) .* sin(2 * pi * 0.01 * n) + ...
           0.3 * [zeros(150, 1); exp(-(0:249)' / 30) .* sin(2 * pi * 0.013 * (0:249)')];
  tweeter = [zeros(20, 1); 1; -0.6; 0.2; zeros(377, 1)] + ...
            0.25 * [zeros(200, 1); 1; -0.5; zeros(198, 1)] + 0.01 * sin(2.7 * n) .* exp(-n / 90);
  x = [woofer tweeter];
end

function lp = prototype()
  h = [-0.00044603676501 0.00065161104085 0.00104977487762 -0.00037717891152 ...
       -0.00171141877043 0.0001304604749 0.0027704295283 0.00071754020963 ...
       -0.00389551780308 -0.0022867657861 0.00487882632354 0.00477435678478 ...
       -0.00533011933066 -0.00826655496474 0.00474624338973 0.01273006448925 ...
       -0.00250148938245 -0.01798367078293 -0.00217592095264 0.02369707939475 ...
       0.0103353588668 -0.02941899763173 -0.02378429060262 0.0346282483031 ...
       0.04685776832331 -0.03880674508039 -0.09545703808513 0.04151220803953 ...
       0.31466343038271 0.45755098995834];
  lp = [h h(29:-1:1)]';
end

function [xhat, nd] = era_cceps(x, n)
  h = fft(x(:), n);
  ah = unwrap(angle(h));
  nh = fix((n + 1) / 2);
  nd = round(ah(nh + 1) / pi);
  ah = ah - pi * nd * (0:n - 1)' / nh;
  xhat = real(ifft(log(abs(h)) + 1i * ah));
end

function x = era_icceps(xhat, nd)
  n = numel(xhat);
  h = fft(xhat(:));
  nh = fix((n + 1) / 2);
  x = real(ifft(exp(real(h) + 1i * (imag(h) + pi * nd * (0:n - 1)' / nh))));
end

function yhat = era_rceps_min(x)
  n = numel(x);
  xhat = real(ifft(log(abs(fft(x(:))))));
  odd = rem(n, 2);
  wn = [1; 2 * ones((n + odd) / 2 - 1, 1); ones(1 - odd, 1); zeros((n + odd) / 2 - 1, 1)];
  yhat = real(ifft(exp(fft(wn .* xhat))));
end

function [y, bag] = octsplit(x, lp, M)
  x = x(:);
  if iscell(lp)
    bag = lp;
  else
    lp = lp(:);
    llp = numel(lp);
    dlp = ceil(llp / 2);
    hp = -lp;  hp(dlp) = hp(dlp) + 1;
    lp2 = upfirdn(lp, lp, 2, 1);
    lp2 = lp2(dlp + 1:end - dlp);
    dlp2 = ceil(numel(lp2) / 2);
    hp2 = -lp2;  hp2(dlp2) = hp2(dlp2) + 1;
    bag = {lp, hp, lp2, hp2, dlp, dlp2};
  end
  dlp = bag{5};
  y{1} = [zeros(dlp - 1, 1); x];
  if M > 1, y{2} = y{1}; end
  for k = 3:M
    y{k} = 2 * upfirdn(y{k - 1}, bag{1}, 1, 2);
  end
end

function [y, delays] = octform(x, bag, N)
  [lp, hp, lp2, hp2, dlp, dlp2] = deal(bag{:});
  M = numel(x);
  Delay = 2 * (dlp - 1);
  delays = Delay;
  for m = M:-1:3
    t1 = upfirdn(x{m}(:), lp2, 2, 1);
    t2 = [zeros(Delay - (dlp - 1), 1); conv(hp2, x{m - 1}(:))];
    t2(end + 1:numel(t1)) = 0;
    x{m - 1} = t1 + t2;
    Delay = 2 * (Delay + dlp2 - 1);
    delays(end + 1) = Delay;
  end
  if M > 1
    Z = N - numel(x{1}) - numel(hp) + dlp2 + 1;
    t1 = conv(hp, [x{1}(:); zeros(max(Z, 0), 1)]);
    a = Delay / 2 - (dlp - 1) + 1;
    b = numel(x{2}) + min(N - Delay / 2, 0);
    t2 = conv(lp, x{2}(a:b));
    y = t1(dlp2 + 1:dlp2 + N) + t2(dlp2 + 1:dlp2 + N);
  else
    y = x{1}(dlp:dlp - 1 + N);
  end
end

function y = placed(w, N)
  L = numel(w);
  y = circshift([w(:); zeros(N - L, 1)], -floor(L / 2));
end

function y = sincdv(x, m, wlen)
  N = numel(x);
  wl = wlen / 2 ^ m;
  if wl < 0.25, y = x; return; end
  K = 2 * floor(wl) + 1;
  t = (0:N - 1)';
  y = x .* (sinc(K * t / N) ./ sinc(t / N));
end

function y = chebydv(x, m, wlen)
  N = numel(x);
  L = 2 * floor(wlen * 2 ^ (m - 2)) + 1;
  if N < L, y = x; return; end
  y = x .* placed(chebwin(L, 80), N);
end

function y = rcosdv(x, m, wlen)
  N = numel(x);
  L = 2 * floor(wlen * 2 ^ (m - 2)) + 1;
  if N < L, y = x; return; end
  t = (0:L - 1)';
  y = x .* placed((1 + cos(2 * pi * t / L - pi)) / 2, N);
end

function [xi, pp] = initpp(x, SPEAKERS, FLAGS)
  MINPH = FLAGS(1);
  D = columns(x);
  MLength = 2 ^ nextpow2(1.1 * max(size(x)));
  x = [x; zeros(MLength - rows(x), D)];
  xi = x;
  if MINPH == 0, nz = ceil(MLength / 4); else nz = 0; end
  x = [zeros(nz, D); x];
  for i = 1:D
    if i == 1
      [bands{i}, bag] = octsplit(x(:, 1), prototype(), 10);
    else
      bands{i} = octsplit(x(:, i), bag, 10);
    end
    for j = 1:10
      s = bands{i}{j};
      len{i}{j} = numel(s);
      if MINPH == 1
        lx = 2 ^ (nextpow2(numel(s)) + 1);
        yh = era_rceps_min([s; zeros(lx - numel(s), 1)]);
        a = unwrap(angle(fft(s, lx))) - unwrap(angle(fft(yh, lx)));
        ph{i}{j} = [a(1:lx / 2 + 1); -a(lx / 2:-1:2)];
      else
        lx = 2 ^ nextpow2(numel(s));
        ph{i}{j} = [];
      end
      [cep{i}{j}, nd{i}{j}] = era_cceps(s, lx);
    end
  end
  pp = struct('cep', {cep}, 'nd', {nd}, 'nz', nz, 'len', {len}, 'bag', {bag}, ...
              'N', MLength, 'MINPH', MINPH, 'ph', {ph}, 'D', D);
end

function y = pre(xi, pp, method, S)
  Sp = 0.993 * log(1 + 5000 * S) / log(5001);
  switch method
    case 'sinc',  ws = 2 / (1 - Sp);  f = @sincdv;
    case 'cheby', ws = (1 - Sp) * pp.N;  f = @chebydv;
    case 'rcos',  ws = (1 - Sp) * pp.N;  f = @rcosdv;
  end
  ws = max(ws, 20);
  Nlarge = numel(pp.cep{1}{1});
  W1 = f(ones(Nlarge, 1), 1, ws);
  for w = log2(Nlarge) - min(10, log2(Nlarge) - 1):log2(Nlarge)
    W2{w} = f(ones(2 ^ w, 1), 2, ws);
  end
  L = pp.N + pp.nz;
  y = zeros(pp.N, pp.D);
  for i = 1:pp.D
    if pp.MINPH
      % The toolbox's symmetric Hann window without its zero end points (Octave's hanning
      % keeps them).
      h = circshift(0.5 * (1 - cos(2 * pi * (1:2 * L)' / (2 * L + 1))), L);
      hw = h(1:L);
    end
    for j = 1:10
      c = pp.cep{i}{j};
      if j == 1, c = c .* W1; else c = c .* W2{log2(numel(c))}; end
      out = era_icceps(c, pp.nd{i}{j});
      if pp.MINPH
        phi = pp.ph{i}{j};
        out = real(ifft(fft(out) .* (cos(phi) + 1i * sin(phi))));
      end
      b{j} = out(1:pp.len{i}{j});
    end
    ya = octform(b, pp.bag, L);
    if pp.MINPH, ya = ya .* hw; end
    y(:, i) = ya(pp.nz + 1:pp.nz + pp.N);
  end
end

fid = fopen('../data/cond_preprocess.txt', 'w');
x = drivers();
[xi, pp] = initpp(x, 1, [0 1]);
for c = {'sinc', 'cheby', 'rcos'}
  for S = [0.1 0.5 1]
    put(fid, sprintf('%s_%g', c{1}, S * 10), pre(xi, pp, c{1}, S));
  end
end
[xm, pm] = initpp(x, 1, [1 1]);
put(fid, 'minph_cheby_5', pre(xm, pm, 'cheby', 0.5));
put(fid, 'minph_phase_1_3', pm.ph{1}{3});
put(fid, 'cep_2_4', pp.cep{2}{4});
put(fid, 'nd_2_4', pp.nd{2}{4});
% The re-forming delays of a 2560-sample response in ten bands, and the ten-band error.
k = (1:2560)';
r = exp(-k / 200) .* sin(0.05 * k) + 0.3 * exp(-k / 50) .* cos(1.9 * k);
[bands, bag] = octsplit(r, prototype(), 10);
[back, delays] = octform(bands, bag, 2560);
put(fid, 'form_delays', delays);
fclose(fid);
