% Reference values for the levinson and buffer modules (GNU Octave with the signal package).
% Run from this folder: octave-cli levinson_buffer.m; writes ../data/{levinson,buffer}.txt.
1;
addpath('../../../../platform/numrt/tests/oracle');  % write_arrays
pkg load signal;
function r = xform_autocorrelation(n, lags)
  % autocorrelation of a closed-form sequence: positive definite
  k = (1:n)';
  s = sin(0.37 * k) + 0.5 * cos(1.3 * k .^ 1.1);
  r = zeros(lags, 1);
  for l = 0:lags - 1
    r(l + 1) = sum(s(1:n - l) .* s(1 + l:n));
  end
end

out = '../data/';

args = {};
cases = [4 3; 4 1; 12 11; 12 5; 40 39];
for c = 1:rows(cases)
  r = xform_autocorrelation(60, cases(c, 1));
  [a, e, k] = levinson(r, cases(c, 2));
  name = sprintf('%d_%d', cases(c, 1), cases(c, 2));
  args = [args, {['r_' name], r, ['a_' name], a, ['e_' name], e, ['k_' name], k}];
end
write_arrays([out 'levinson.txt'], args{:});

% buffer: each case gives y for one output, then y, z and opt for three
x = (1:11)';
args = {};
cases = {{4, 0, []}, {4, 1, []}, {4, 2, []}, {4, 3, []}, {4, 1, 'nodelay'}, ...
         {4, 2, 'nodelay'}, {5, 2, [-1; 0]}, {4, -1, []}, {4, -2, 1}, {4, -3, 0}, ...
         {6, 4, []}, {3, -2, 2}};
for c = 1:numel(cases)
  n = cases{c}{1}; p = cases{c}{2}; opt = cases{c}{3};
  if isempty(opt)
    y1 = buffer(x, n, p);
    [y, z, o] = buffer(x, n, p);
  else
    y1 = buffer(x, n, p, opt);
    [y, z, o] = buffer(x, n, p, opt);
  end
  name = sprintf('%d', c);
  args = [args, {['y1_' name], y1, ['y_' name], y, ['z_' name], z, ['opt_' name], o}];
end
write_arrays([out 'buffer.txt'], args{:});
