% Reference Butterworth designs (GNU Octave with the signal package) for the adjustable-Q
% design at Q = sqrt(2)/2. Run from this folder: octave-cli design_butter.m; writes
% ../data/design_butter.txt.
1;
pkg load signal;
function design_write(fid, name, v)
  v = double(v);
  c = ~isreal(v);
  fprintf(fid, '%s %d %d %d\n', name, rows(v), columns(v), c);
  fprintf(fid, '%.17g\n', real(v(:)));
  if c
    fprintf(fid, '%.17g\n', imag(v(:)));
  end
end

fid = fopen('../data/design_butter.txt', 'w');
types = {'low', 'high', 'bandpass', 'stop'};
edges = {0.3, 0.3, [0.2 0.5], [0.2 0.5]};
for t = 1:4
  for n = 1:8
    if t == 3
      [b, a] = butter(n, edges{t});
      [z, p, k] = butter(n, edges{t});
    else
      [b, a] = butter(n, edges{t}, types{t});
      [z, p, k] = butter(n, edges{t}, types{t});
    end
    design_write(fid, sprintf('%s_%d_b', types{t}, n), b);
    design_write(fid, sprintf('%s_%d_a', types{t}, n), a);
    design_write(fid, sprintf('%s_%d_k', types{t}, n), k);
  end
end
% analog designs
for n = [1 2 5]
  [b, a] = butter(n, 3, 's');
  design_write(fid, sprintf('s_low_%d_b', n), b);
  design_write(fid, sprintf('s_low_%d_a', n), a);
  [b, a] = butter(n, 3, 'high', 's');
  design_write(fid, sprintf('s_high_%d_b', n), b);
  design_write(fid, sprintf('s_high_%d_a', n), a);
end
for n = [2 3]
  [b, a] = butter(n, [1 3], 's');
  design_write(fid, sprintf('s_bandpass_%d_b', n), b);
  design_write(fid, sprintf('s_bandpass_%d_a', n), a);
  [b, a] = butter(n, [1 3], 'stop', 's');
  design_write(fid, sprintf('s_stop_%d_b', n), b);
  design_write(fid, sprintf('s_stop_%d_a', n), a);
end
fclose(fid);
