% Reference values for remlin on phase-like responses, the fit and refits done step by step
% with Octave's mldivide. Run from this folder (octave-cli remlin.m); writes ../data/remlin.txt.
% The inputs are closed-form sequences that the tests rebuild.
1;
function put(fid, name, a)
  fprintf(fid, '%s %d %d\n', name, rows(a), columns(a));
  fprintf(fid, '%.17g\n', a(:));
end
function [y, M] = rl(x, R)
  [N, c] = size(x);
  NN = R(2) - R(1) + 1;
  A = [(1:NN)' / N, ones(NN, 1)];
  V = A \ x(R(1):R(2), :);
  y = x;
  for m = 1:c
    y(:, m) = x(:, m) + linspace(0, -V(1, m), N)';
    k = 1;
    while abs(V(1, m)) > 0.5
      V(:, m) = A \ y(R(1):R(2), m);
      y(:, m) = y(:, m) + linspace(0, -V(1, m), N)';
      k = k + 1;
      if k > 10, break; end
    end
  end
  M = mean(y(R(1):R(2), :));
end

k = (1:200)';
x = [-0.3 * k + 0.5 * sin(0.05 * k), 2 + 0.01 * k .^ 1.5];
fid = fopen('../data/remlin.txt', 'w');
[y, M] = rl(x, [1 200]);
put(fid, 'remlin_full_y', y);
put(fid, 'remlin_full_M', M);
[y, M] = rl(x, [20 180]);
put(fid, 'remlin_range_y', y);
put(fid, 'remlin_range_M', M);
fclose(fid);
