import numpy as np
n = 1000
I, J = np.meshgrid(np.arange(n), np.arange(n), indexing="ij")
a = ((I * 1103 + J * 7919 + I * J) % 1009) / 1009.0
p = a @ a
p = p @ a
p = a @ p
p = a @ a
p = p @ a
print(int(np.floor(0.5 + 1e-6 * p.sum())))
