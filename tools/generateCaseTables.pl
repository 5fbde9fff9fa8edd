#!/usr/bin/perl
# Writes runtime/TextEncodingCaseTables.cpp, the 16-bit case-pair tables,
# from the Unicode simple case mappings that Perl carries:
#   perl tools/generateCaseTables.pl > runtime/TextEncodingCaseTables.cpp
use strict;
use warnings;
use Unicode::UCD qw(prop_invmap);

sub pairs {
  my ($property) = @_;
  my ($starts, $values, $format, $default) = prop_invmap($property);
  die "unexpected format $format" unless $format eq 'a';
  my @pairs;
  for my $i (0 .. $#$starts) {
    my $start = $starts->[$i];
    my $end = $i < $#$starts ? $starts->[$i + 1] - 1 : 0x10FFFF;
    my $value = $values->[$i];
    next if ref $value || $value eq '0' || $value eq $default && $default eq '0';
    for my $unit ($start .. $end) {
      last if $unit > 0xFFFF;
      my $mapped = $value + ($unit - $start);
      next if $mapped > 0xFFFF || $mapped == $unit;
      push @pairs, [$unit, $mapped];
    }
  }
  return @pairs;
}

sub table {
  my ($name, @pairs) = @_;
  my $count = scalar @pairs;
  print "const CasePair ${name}[] = {\n";
  for (my $i = 0; $i < @pairs; $i += 6) {
    my @line = map { sprintf("{0x%04X, 0x%04X}", @$_) } @pairs[$i .. ($i + 5 < $#pairs ? $i + 5 : $#pairs)];
    print "    ", join(", ", @line), ",\n";
  }
  print "};\n";
  print "const int32_t ${name}Count = $count;\n";
}

print "// The 16-bit case-pair tables, written by tools/generateCaseTables.pl from the\n";
print "// Unicode simple case mappings; regenerate rather than edit.\n";
print "#include \"runtime/TextEncodingCaseTables.h\"\n\n";
print "// Unicode ", Unicode::UCD::UnicodeVersion(), " simple case mappings of the 16-bit range.\n";
table("kUpperCasePairs", pairs("Simple_Uppercase_Mapping"));
print "\n";
table("kLowerCasePairs", pairs("Simple_Lowercase_Mapping"));
