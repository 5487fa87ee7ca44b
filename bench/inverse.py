import numpy as np
n = 1000
I, J = np.meshgrid(np.arange(n), np.arange(n), indexing="ij")
b = ((I * 1103 + J * 7919 + I * J) % 1009) / 1009.0 + 50 * np.eye(n)
v = np.linalg.inv(b)
v = np.linalg.inv(b)
v = np.linalg.inv(b)
print(int(np.floor(0.5 + 1e6 * v.sum())))
