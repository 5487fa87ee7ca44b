/ The same large results twenty times over: after the first, freed blocks are reused.
do[20; x:10000000#0; y:10000000#1.5; s:+/!10000000]
s
