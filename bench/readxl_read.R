#!/usr/bin/env Rscript
# The peer of rankora-cli's run on a workbook: R's readxl reading the first
# sheet of BOOK.xlsx into a data frame, and nothing more (no ranks, no test).
# Prints the frame's size, so the read cannot be left out.
#
#   Rscript bench/readxl_read.R BOOK.xlsx
#
# Needs Debian's r-cran-readxl.
suppressPackageStartupMessages(library(readxl))
args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 1) stop("usage: readxl_read.R BOOK.xlsx")
frame <- read_excel(args[1])
cat(nrow(frame), "x", ncol(frame), "\n")
