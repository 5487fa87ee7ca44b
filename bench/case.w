/ upper, lower and _lin on six megabytes of text
s:6000000#"Hello World, abc XYZ "
u:upper s
l:lower s
v:s _lin "aeiou"
(+/u="O")+(+/l="h")++/v
