% The Octave side of numeric_floor_bench: the same operations on the input files it writes.
%   octave-cli -q octave_side.m INPUT_FOLDER REPETITIONS
% Prints "name min_us median_us" per operation, in processor time (cputime: the machine may be
% shared); the repetitions run interleaved.
args = argv();
folder = args{1};
reps = str2double(args{2});
pkg load signal
function v = load_doubles(folder, name)
  f = fopen(fullfile(folder, name), 'r');
  v = fread(f, Inf, 'double');
  fclose(f);
end
ops = {};
for n = [4096 65536 262144]
  re = load_doubles(folder, sprintf('re_%d.bin', n));
  im = load_doubles(folder, sprintf('im_%d.bin', n));
  z = complex(re, im);
  ops{end + 1} = {sprintf('fft_complex/%d', n), @() fft(z)};
  ops{end + 1} = {sprintf('fft_real/%d', n), @() fft(re)};
end
b = load_doubles(folder, 'fir.bin').';
ops{end + 1} = {'freqz', @() freqz(b, 1, 8192)};
x = load_doubles(folder, 'conv_x.bin');
h = load_doubles(folder, 'conv_h.bin');
ops{end + 1} = {'conv', @() conv(x, h)};
a = load_doubles(folder, 'a.bin');
bb = load_doubles(folder, 'b.bin');
c = load_doubles(folder, 'c.bin');
ops{end + 1} = {'times_plus', @() a .* bb + c};
m = reshape(a, 1000, 1000);
% Octave shares storage on x(:) and reshape; adding zero forces the copy ours makes
ops{end + 1} = {'colon', @() m(:) + 0};
ops{end + 1} = {'reshape', @() reshape(m, 500, 2000) + 0};
elapsed = zeros(numel(ops), reps);
for r = 1:reps
  for k = 1:numel(ops)
    f = ops{k}{2};
    % a short operation is timed over enough calls to pass 20 ms
    t0 = cputime(); y = f(); once = cputime() - t0;
    calls = max(1, ceil(2e-2 / max(once, 1e-6)));
    t0 = cputime();
    for i = 1:calls
      y = f();
    end
    elapsed(k, r) = (cputime() - t0) / calls;
  end
end
for k = 1:numel(ops)
  printf('%s %.3f %.3f\n', ops{k}{1}, 1e6 * min(elapsed(k, :)), 1e6 * median(elapsed(k, :)));
end
