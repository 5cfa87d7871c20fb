% Reference vectors for the Arbix signal and element-wise functions.
% Run once with GNU Octave and the signal package from this folder:
%   octave --no-gui -q signal_references.m
% It writes ../data/signal_references.txt: one line per vector, "name count values...",
% complex values as real and imaginary part pairs.
pkg load signal
out = fopen('../data/signal_references.txt', 'w');
function put(f, name, v)
  v = v(:).';
  if iscomplex(v)
    fprintf(f, '%s %d', name, 2 * numel(v));
    fprintf(f, ' %.17g %.17g', [real(v); imag(v)]);
  else
    fprintf(f, '%s %d', name, numel(v));
    fprintf(f, ' %.17g', v);
  end
  fprintf(f, '\n');
end

b = [0.2 0.3 0.15];
a = [1 -0.4 0.2];
w = linspace(0, pi, 9);
put(out, 'w', w);
put(out, 'freqz', freqz(b, a, w));
% At a list of frequencies the group delay is worked out from its definition,
% Re(sum k p_k e^-jwk / sum p_k e^-jwk) of numerator minus denominator: this package's
% grpdelay with a frequency vector does not agree with its own point-count form.
k = (0:numel(b) - 1).';
gdb = real(sum(k .* b.' .* exp(-1i * k * w)) ./ sum(b.' .* exp(-1i * k * w)));
k = (0:numel(a) - 1).';
gda = real(sum(k .* a.' .* exp(-1i * k * w)) ./ sum(a.' .* exp(-1i * k * w)));
put(out, 'grpdelay_w', gdb - gda);
put(out, 'grpdelay_8', grpdelay(b, a, 8));
x = sin(0.3 * (1:40)) + 0.1 * (1:40) / 40;
put(out, 'x', x);
put(out, 'fftfilt', filter(b, 1, x));
phase = cumsum(0.8 * ones(1, 30)) .* (1 + 0.3 * sin(1:30));
wrapped = angle(exp(1i * phase));
put(out, 'wrapped', wrapped);
put(out, 'unwrap', unwrap(wrapped.'));
put(out, 'polyval', polyval(a, w));
put(out, 'logspace', logspace(-1, pi, 5));
put(out, 'mod_a', mod([5.5 -5.5 7 -7 0.25], 2.5));
put(out, 'mod_b', mod([5.5 -5.5 7 -7 0.25], -2.5));
fclose(out);
