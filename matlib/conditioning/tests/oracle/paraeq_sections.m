1;
% Step-by-step PARAEQ for reference. The window without zero end points is the inside of
% Octave's Hann window of two more points.
function [bb, aa] = paraeq_ref(Fc, Q, G, N, opts)
  if nargin < 4, N = 0; end
  if nargin < 5, opts = ''; end
  Fc = Fc(:); Q = Q(:); G = 10 .^ (G(:) / 20);
  lpf = any(strcmpi(strsplit(opts, {';', ','}), 'lpf'));
  hpf = ~lpf && any(strcmpi(strsplit(opts, {';', ','}), 'hpf'));
  M = length(Fc); G0 = ones(M, 1); Wc = pi * Fc;
  Alpha = (1 + sqrt(1 + 4 * Q .^ 2)) ./ (2 * Q);
  FU0 = Fc .* Alpha .* Alpha;
  Gb = sqrt(G0 .* G);
  a = zeros(3, M); b = zeros(3, M);
  SQRTG = sqrt((Gb .^ 2 - G0 .^ 2) ./ (G .^ 2 - Gb .^ 2));
  for i = 1:M
    if G(i) == G0(i)
      b(:, i) = [G0(i); 0; 0]; a(:, i) = [1; 0; 0];
      continue;
    end
    if lpf
      be = SQRTG(i) * tan(Wc(i) / 2); s = -1;
    elseif hpf
      be = SQRTG(i) / tan(Wc(i) / 2); s = 1;
    elseif 1 - Fc(i) < 0.0001
      be = SQRTG(i) / tan(pi / (2 * Alpha(i))); s = 1;
    else
      if FU0(i) > 1
        SL = tan(Wc(i) / (2 * Alpha(i))); Sn = tan(Wc(i) / 2); SU = Sn ^ 2 / SL;
        be = SQRTG(i) * (SU - SL) / (1 + SU * SL);
      else
        be = SQRTG(i) * tan(Wc(i) / (2 * Q(i)));
      end
      b(:, i) = [(G0(i) + G(i) * be) / (1 + be); -2 * G0(i) * cos(Wc(i)) / (1 + be); ...
                 (G0(i) - G(i) * be) / (1 + be)];
      a(:, i) = [1; -2 * cos(Wc(i)) / (1 + be); (1 - be) / (1 + be)];
      continue;
    end
    b(:, i) = [(G0(i) + G(i) * be) / (1 + be); s * (G0(i) - G(i) * be) / (1 + be); 0];
    a(:, i) = [1; s * (1 - be) / (1 + be); 0];
  end
  if N == 0
    [bb, aa] = sos2tf([b.' a.']);
    bb = bb(:); aa = aa(:);
  else
    h = [1; zeros(N - 1, 1)];
    for i = 1:M
      h = filter(b(:, i), a(:, i), h);
    end
    w = hanning(2 * N + 2); w = w(2:end - 1);
    bb = h .* w(N + 1:end);
    aa = prod(b(1, :)) * w(N + 1);
  end
end
