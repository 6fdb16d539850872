# Peer for many tables: R looping friedman.test over the tables of a long
# table in one process, each with the F form (T2), its p and Conover's
# all-pairs comparison, as ../shared/bench/peer_friedman.R does for one table.
# Usage: Rscript peer_batch_friedman.R LONG.csv [ALPHA]
# LONG.csv: gene,block,group,value (bench/gen_long.py), one table per gene.
args <- commandArgs(trailingOnly = TRUE)
alpha <- if (length(args) > 1) as.numeric(args[2]) else 0.05
d <- read.csv(args[1], colClasses = c("character", "character", "character", "numeric"))
tabs <- split(d, factor(d$gene, levels = unique(d$gene)))
one <- function(t) {
  gl <- unique(t$group); bl <- unique(t$block)
  y <- matrix(NA_real_, length(gl), length(bl))                 # k x b
  y[cbind(match(t$group, gl), match(t$block, bl))] <- t$value
  k <- nrow(y); b <- ncol(y)
  T1 <- unname(friedman.test(t(y))$statistic)                  # blocks as rows
  df1 <- k - 1; df2 <- (b - 1) * (k - 1)
  T2 <- (b - 1) * T1 / (b * (k - 1) - T1)
  p <- pf(T2, df1, df2, lower.tail = FALSE)
  rk <- apply(y, 2, rank)
  R <- rowSums(rk); A1 <- sum(rk^2); B1 <- sum(R^2) / b
  cd <- qt(1 - alpha / 2, df2) * sqrt(2 * b * (A1 - B1) / df2)
  nsig <- if (p < alpha) sum(abs(outer(R, R, "-")) > cd) / 2 else NA
  c(T2, df1, df2, p, nsig)
}
res <- t(vapply(tabs, one, numeric(5)))
out <- sprintf("%s,%.17g,%d,%d,%.17g,%s", names(tabs), res[, 1], as.integer(res[, 2]),
               as.integer(res[, 3]), res[, 4], ifelse(is.na(res[, 5]), "", res[, 5]))
writeLines(c("id,t2,df1,df2,p,pairs_different", out))
