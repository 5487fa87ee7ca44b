from ipykernel.kernelapp import IPKernelApp

from .kernel import WexilKernel

IPKernelApp.launch_instance(kernel_class=WexilKernel)
