% Reference all-pass fits for the sallpass tests: the cepstral construction written out in
% Octave (levinson of the signal package, one column at a time). Run: octave-cli sallpass.m
pkg load signal;
out = fopen('../data/sallpass.txt', 'w');

function put(fid, name, x)
  fprintf(fid, '%s %d %d\n', name, rows(x), columns(x));
  fprintf(fid, '%.17g\n', x(:));
end

function [b, a] = fit(T0, L)
  if rows(T0) == 1, T0 = T0.'; end
  K = rows(T0);
  T0 = [T0; T0(K-1:-1:2, :)];
  P = rows(T0); N = P / 2;
  if nargin < 2, L = N + 1; end
  w = [Inf, 1:N, N-1:-1:1]';
  t = real(ifft(T0)) ./ repmat(w, 1, columns(T0));
  R = real(ifft(exp(real(fft(t)))));
  R = R / R(1);
  a = zeros(L, columns(R));
  for m = 1:columns(R)
    a(:, m) = levinson(R(:, m), L - 1).';
  end
  b = a(end:-1:1, :);
end

K = 65; f = (0:K-1)' / (K-1);
smooth = 20 + 6 * cos(pi * f) + 3 * exp(-((f - 0.3) / 0.1).^2);
second = 12 - 4 * f.^2;
[b, a] = fit([smooth, second], 24);
put(out, 'two_b', b); put(out, 'two_a', a);
[b, a] = fit(smooth.');
put(out, 'row_default_b', b); put(out, 'row_default_a', a);
fclose(out);
