% x = levinson(r, b): T x = b for the symmetric Toeplitz matrix T with first column r, by the
% Levinson recursion of the measurement analysis, step for step (its dot products and vector
% updates as Octave vector operations).
function x = levinson(r, b)
  n = numel(r);
  f = zeros(n, 1); g = zeros(n, 1); x = zeros(n, 1);
  e0 = r(1);
  x(1) = b(1) / e0;
  g(1) = 1 / e0;
  f(1) = 1;
  for k = 2:n
    c = f(1:k-1)' * r(k:-1:2);
    h = c * g(1);
    e0 = e0 - c * h;
    f(1:k) = f(1:k) - c * g(k:-1:1);
    g(1:k) = g(1:k) - (h / e0) * f(k:-1:1);
    s = x(1:k-1)' * r(k:-1:2);
    x(1:k) = x(1:k) + (b(k) - s) * g(k:-1:1);
  end
end
