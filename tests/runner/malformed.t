# A case file the runner must refuse.
### bad status
@status one
