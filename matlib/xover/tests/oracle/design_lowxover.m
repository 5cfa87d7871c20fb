% Reference single-point IIR crossover sections (GNU Octave with the signal package): unit
% impulses of N samples through the whole Butterworth low-pass and high-pass, twice for the
% Linkwitz-Riley types. Run from this folder: octave-cli design_lowxover.m; writes
% ../data/design_lowxover.txt.
1;
pkg load signal;
function design_write(fid, name, v)
  fprintf(fid, '%s %d %d 0\n', name, rows(v), columns(v));
  fprintf(fid, '%.17g\n', v(:));
end

fid = fopen('../data/design_lowxover.txt', 'w');
N = 512;
x = [1; zeros(N - 1, 1)];
% name, Butterworth order, point, passes
cases = {'lr4', 2, 0.1, 2; 'lr2', 1, 0.05, 2; 'lr8', 4, 0.3, 2; 'bw3', 3, 0.2, 1; 'bw2', 2, 0.15, 1};
for c = 1:rows(cases)
  [b, a] = butter(cases{c, 2}, cases{c, 3});
  [bh, ah] = butter(cases{c, 2}, cases{c, 3}, 'high');
  xl = x; xh = x;
  for k = 1:cases{c, 4}
    xl = filter(b, a, xl);
    xh = filter(bh, ah, xh);
  end
  design_write(fid, [cases{c, 1} '_low'], xl);
  design_write(fid, [cases{c, 1} '_high'], xh);
end
fclose(fid);
