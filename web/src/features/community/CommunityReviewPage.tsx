import { titledPage } from '@/components/TitledPage';

export default titledPage('小区审核');
