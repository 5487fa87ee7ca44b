import numpy as np
n = 1000
I, J = np.meshgrid(np.arange(n), np.arange(n), indexing="ij")
b = ((I * 1103 + J * 7919 + I * J) % 1009) / 1009.0 + 50 * np.eye(n)
h = np.array([np.arange(n), 2 * np.arange(n)], dtype=float)
for _ in range(3):
    s = np.linalg.lstsq(b.T, h.T, rcond=1e-6)[0]
print(int(np.floor(0.5 + 1000 * s.sum())))
