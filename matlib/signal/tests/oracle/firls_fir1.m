% Reference filters for firls and fir1.
% Run from this folder with GNU Octave and its signal package (octave-cli firls_fir1.m);
% writes ../data/firls_fir1.txt.
% - firls, even orders: Octave's firls, the same least-squares design.
% - firls, odd orders (Octave raises them): the normal equations of the weighted least-squares
%   problem over the cos(2 pi (k + 1/2) f) basis, integrated numerically (Gauss-Legendre).
% - fir1: the window method of its era (Octave's fir1 samples the response with fir2 instead):
%   the ideal response of the bands from its closed form, times the window, scaled to unit gain
%   at the era's point (DC, Nyquist, or the centre of the first pass band).
1;
addpath('../../../../platform/numrt/tests/oracle');  % write_arrays

function [x, w] = gauss_legendre(n)
  % nodes and weights on [-1, 1] (Golub-Welsch)
  beta = 0.5 ./ sqrt(1 - (2 * (1:n - 1)) .^ -2);
  [V, D] = eig(diag(beta, 1) + diag(beta, -1));
  [x, i] = sort(diag(D));
  w = 2 * V(1, i)' .^ 2;
end

function h = ls_numeric(N, F, A, W)
  % type I (even N) or II (odd N) least squares: the normal equations of the weighted error
  % integral, integrated by 20-point Gauss-Legendre on 64 panels per band
  len = N + 1;
  if mod(len, 2)
    m = (0:(len - 1) / 2);
  else
    m = (0:len / 2 - 1) + 0.5;
  end
  [gx, gw] = gauss_legendre(20);
  f = [];  wt = [];  d = [];
  for s = 1:2:numel(F)
    f1 = F(s) / 2;  f2 = F(s + 1) / 2;
    if f2 == f1, continue; end
    edges = linspace(f1, f2, 65);
    for p = 1:64
      a = edges(p);  c = edges(p + 1);
      fp = (a + c) / 2 + (c - a) / 2 * gx;
      f = [f; fp];
      wt = [wt; W((s + 1) / 2) * (c - a) / 2 * gw];
      d = [d; A(s) + (A(s + 1) - A(s)) * (fp - f1) / (f2 - f1)];
    end
  end
  Phi = cos(2 * pi * f * m);
  G = Phi' * (wt .* Phi);
  b = Phi' * (wt .* d);
  a = G \ b;   % the amplitude is sum a_k cos(2 pi m_k f)
  if mod(len, 2)
    h = [a(end:-1:2) / 2; a(1); a(2:end) / 2]';
  else
    h = [a(end:-1:1); a]' / 2;
  end
end

function h = ideal(N, edges, mags)
  % truncated ideal response of piecewise constant bands, delay N/2
  n = (0:N) - N / 2;
  h = zeros(1, N + 1);
  for s = 1:2:numel(edges)
    if mags(s)
      h += edges(s + 1) * sinc(edges(s + 1) * n) - edges(s) * sinc(edges(s) * n);
    end
  end
end

function b = era_fir1(N, Wn, firstpass, wind)
  nb = numel(Wn) + 1;
  edges = [0, Wn(:)'; Wn(:)', 1](:)';
  mags = kron(mod(firstpass + (0:nb - 1), 2), [1 1]);
  b = ideal(N, edges, mags) .* wind(:)';
  if firstpass
    b = b / sum(b);
  else
    if edges(4) == 1, f0 = 1; else f0 = mean(edges(3:4)); end
    b = b / abs(exp(-1i * pi * (0:N) * f0) * b.');
  end
end

pkg load signal
args = {};
% firls, even orders, with and without transition bands and weights
cases = {
  'lp_zero_tw', 20, [0 0.4 0.4 1], [1 1 0 0], [1 1];
  'lp_tw', 30, [0 0.3 0.45 1], [1 1 0 0], [1 1];
  'lp_weighted', 24, [0 0.3 0.4 1], [1 1 0 0], [1 10];
  'bp_tw', 40, [0 0.2 0.3 0.5 0.6 1], [0 0 1 1 0 0], [2 1 2];
  'slope', 16, [0 0.5 0.6 1], [0 1 0.5 0.5], [1 1];
  'halfband', 120, [0 0.5 0.5 1], [1 1 0 0], [1 1];
  'partial', 18, [0.1 0.4 0.4 0.9], [1 1 0 0], [1 1];
};
for k = 1:rows(cases)
  [name, N, F, A, W] = cases{k, :};
  args = [args, {['firls_even_' name], firls(N, F, A, W)}];
  % the quadrature design agrees with Octave's to about 1e-14 on these cases
  assert(norm(ls_numeric(N, F, A, W) - firls(N, F, A, W)') < 1e-13 * norm(firls(N, F, A, W)));
end
% firls, odd orders: the type II filter the era designs
cases = {
  'lp_zero_tw', 21, [0 0.4 0.4 1], [1 1 0 0], [1 1];
  'lp_tw', 15, [0 0.3 0.45 1], [1 1 0 0], [1 1];
  'lp_weighted', 25, [0 0.3 0.4 1], [1 1 0 0], [1 10];
  'bp_tw', 31, [0 0.2 0.3 0.5 0.6 1], [0 0 1 1 0 0], [2 1 2];
  'slope', 9, [0 0.5 0.6 1], [0 1 0.5 0], [1 1];
};
for k = 1:rows(cases)
  [name, N, F, A, W] = cases{k, :};
  args = [args, {['firls_odd_' name], ls_numeric(N, F, A, W)}];
end
% fir1: default Hamming window and a Kaiser window
for N = [10 11 30]
  args = [args, {sprintf('fir1_low_%d', N), era_fir1(N, 0.3, 1, hamming(N + 1))}];
  args = [args, {sprintf('fir1_low_kaiser_%d', N), era_fir1(N, 0.3, 1, kaiser(N + 1, 4))}];
  args = [args, {sprintf('fir1_band_%d', N), era_fir1(N, [0.2 0.5], 0, hamming(N + 1))}];
  args = [args, {sprintf('fir1_band_kaiser_%d', N), era_fir1(N, [0.2 0.5], 0, kaiser(N + 1, 4))}];
end
for N = [10 30]
  args = [args, {sprintf('fir1_high_%d', N), era_fir1(N, 0.3, 0, hamming(N + 1))}];
  args = [args, {sprintf('fir1_high_kaiser_%d', N), era_fir1(N, 0.3, 0, kaiser(N + 1, 4))}];
  args = [args, {sprintf('fir1_stop_%d', N), era_fir1(N, [0.2 0.5], 1, hamming(N + 1))}];
  args = [args, {sprintf('fir1_stop_kaiser_%d', N), era_fir1(N, [0.2 0.5], 1, kaiser(N + 1, 4))}];
end
% odd high-pass order raised by one: the design of order 12
args = [args, {'fir1_high_11', era_fir1(12, 0.3, 0, hamming(13))}];
args = [args, {'fir1_multi_20', era_fir1(20, [0.2 0.4 0.6], 0, hamming(21))}];
args = [args, {'fir1_multi_dc1_20', era_fir1(20, [0.2 0.4 0.6], 1, hamming(21))}];
args = [args, {'fir1_smooth_128', era_fir1(128, 0.001, 1, hamming(129))}];
write_arrays('../data/firls_fir1.txt', args{:});
