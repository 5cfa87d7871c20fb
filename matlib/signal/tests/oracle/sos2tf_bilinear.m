% Reference values for sos2tf and bilinear (GNU Octave with the signal package).
% Run from this folder: octave-cli sos2tf_bilinear.m; writes ../data/{sos2tf,bilinear}.txt.
% Octave's bilinear takes the sample period T where ours takes the rate fs = 1 / T.
1;
addpath('../../../../platform/numrt/tests/oracle');  % write_arrays
pkg load signal;

out = '../data/';

sos3 = [0.5 -0.2 0.3 1 -0.9 0.4; 1 0.7 0.1 1 0.1 0.25; 2 -1 0.5 1 -0.3 0.6];
[b3, a3] = sos2tf(sos3);
[bg, ag] = sos2tf(sos3(1:2, :), 0.25);
[b1, a1] = sos2tf(sos3(2, :));
write_arrays([out 'sos2tf.txt'], 'sos3', sos3, 'b3', b3, 'a3', a3, 'bg', bg, 'ag', ag, ...
  'b1', b1, 'a1', a1);

fs = 8;
[zd, pd, kd] = bilinear([-0.5; -3], [-1 + 2i; -1 - 2i; -4], 3, 1 / fs);
[zd2, pd2, kd2] = bilinear([], [-1; -2], 3, 1 / fs);
[nd, dd] = bilinear([0.5 1 2], [1 2 3 4], 1 / fs);
[nd1, dd1] = bilinear(1, [1 0.7], 1 / 2);
write_arrays([out 'bilinear.txt'], 'zd', zd, 'pd', pd, 'kd', kd, ...
  'zd_allpole', zd2, 'pd_allpole', pd2, 'kd_allpole', kd2, ...
  'num', nd, 'den', dd, 'num_first', nd1, 'den_first', dd1);
