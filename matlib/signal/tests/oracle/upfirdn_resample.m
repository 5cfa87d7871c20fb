% Reference outputs for the upfirdn module and resample.
% Run from this folder with GNU Octave and its signal package
% (octave-cli upfirdn_resample.m); writes ../data/upfirdn_resample.txt.
% - upfirdn: Octave's upfirdn, the same operation.
% - resample: Octave's resample designs another filter, so the reference is the era's steps on
%   Octave's operations: the filter p * (truncated ideal low-pass at 1/max(p,q), which is the
%   least-squares design over bands without transition) .* kaiser(L, beta)', the zeros that
%   put the centre tap on the output grid, upfirdn, and the delay removed.
1;
addpath('../../../../platform/numrt/tests/oracle');  % write_arrays

function x = wave(n)
  k = (1:n)';
  x = sin(0.37 * k) + 0.5 * cos(1.3 * k .^ 1.1);
end

function y = wave2(n)
  k = (1:n)';
  y = cos(0.21 * k) - 0.25 * sin(2.1 * k);
end

function y = era_resample(x, p, q, N, beta)
  g = gcd(p, q);  p = p / g;  q = q / g;
  pqmax = max(p, q);
  L = 2 * N * pqmax + 1;
  n = (0:L - 1) - (L - 1) / 2;
  h = p * (sinc(n / pqmax) / pqmax) .* kaiser(L, beta)';
  Lhalf = (L - 1) / 2;
  nz = floor(q - mod(Lhalf, q));
  h = [zeros(1, nz) h];
  Lhalf = Lhalf + nz;
  delay = floor(ceil(Lhalf) / q);
  Lx = rows(x);
  nz1 = 0;
  while ceil(((Lx - 1) * p + length(h) + nz1) / q) - delay < ceil(Lx * p / q)
    nz1 = nz1 + 1;
  end
  h = [h zeros(1, nz1)];
  y = upfirdn(x, h, p, q);
  y = y(delay + 1:delay + ceil(Lx * p / q), :);
end

pkg load signal
args = {};
x = wave(23);
h = [0.5 -0.25 1 0.125 0.75];
for pq = [1 1; 3 1; 1 3; 3 2; 2 3; 5 7]'
  name = sprintf('upfirdn_%d_%d', pq(1), pq(2));
  args = [args, {name, upfirdn(x, h, pq(1), pq(2))}];
end
args = [args, {'upfirdn_matrix', upfirdn([x, wave2(23)], h', 2, 3)}];
args = [args, {'upfirdn_row', upfirdn(x', h, 2, 1)}];
z = x + 1i * wave2(23);
args = [args, {'upfirdn_complex', upfirdn(z, h, 3, 2)}];
for c = {[3 2 10 5], [2 3 10 5], [147 160 10 5], [1 2 10 5], [2 1 4 8]}
  v = c{1};
  y = era_resample(wave(200), v(1), v(2), v(3), v(4));
  args = [args, {sprintf('resample_%d_%d_%d_%d', v), y}];
end
write_arrays('../data/upfirdn_resample.txt', args{:});
