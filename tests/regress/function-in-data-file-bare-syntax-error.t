# Writing a function with 1: (or appending one with 5:) failed with a bare "syntax error" that
# did not say what could not be written. The detail line names the file and the function; the
# file keeps its old value.

### the first function in the value is named, however deep; the old file stays
\e 0
"data_out_fn" 1: (1;"a")
"data_out_fn" 1: {x*2}
"data_out_fn" 1: (1;(`a;{x+y}[1]);{z})
"data_out_fn" 1: .((`k;1;);(`f;(+/);))
"data_out_fn" 1: (,{[a;b] a,b,"this body is long enough to be cut short in the detail line"})
"data_out_fn" 1: {x
 +1}
"data_out_fn" 5: ,(2;-:)
2: "data_out_fn"
---
syntax error
data_out_fn.l: cannot write the function {x*2}
syntax error
data_out_fn.l: cannot write the function {x+y}[1;]
syntax error
data_out_fn.l: cannot write the function +/
syntax error
data_out_fn.l: cannot write the function {[a;b] a,b,"this body is long enough to be cut short in the ...
syntax error
data_out_fn.l: cannot write the function {x...
syntax error
data_out_fn.l: cannot write the function -:
(1;"a")

### the assignment verb is no function that cannot be written
"data_out_fn_amend" 1: (`a;();:;1)
(2: "data_out_fn_amend")[0 3]
---
(`a;1)
